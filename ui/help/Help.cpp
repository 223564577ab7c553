/*
 * Keeps the help texts in one fixed list, each found by tab, row and whether it stands beside the
 * control, and turns a found entry into a small button. A press goes by the entry's kind: a ready
 * text or a page file read from the doku folder is shown in a message box, a web path is joined to
 * the configured host and given to the desktop. Text counts as markup only if it starts with the
 * html tag, and links in it are disabled. Failures open no box of their own; they go to the log or
 * to standard error.
 */
#include "help/Help.h"

#include "base/Core.h"
#include "log/ConsoleStream.h"
#include "log/Logger.h"
#include "net/ServiceAddress.h"
#include "widgets/IconUtils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <cstdio>

namespace {

using Help::Entry;
using Help::Kind;

// Part of the lookup key and compared exactly: the spaces at both ends belong to it, so a caller
// must pass them too.
const QString tabMain = QStringLiteral(" Haupteinstellungen ");
const QString tabMail = QStringLiteral(" E-Mailauswertung ");
const QString tabPort = QStringLiteral(" Schnittstelle ");
const QString tabPrint = QStringLiteral(" Drucker ");

// secondPart is put on a line of its own under the text when the box opens; left empty, the text
// stands alone.
Entry box(const QString& tab, const QString& row, const QString& title, const QString& text,
          const QString& secondPart = {})
{
    return Entry{tab, row, Kind::Box, title, text, secondPart, false};
}

// The text field carries the page's file name without folder and extension, since the content is
// read at each press.
Entry page(const QString& tab, const QString& row, const QString& name, const QString& title)
{
    return Entry{tab, row, Kind::Page, title, name, {}, false};
}

// The path takes the text field and there is no title. besideControl tells apart two entries for
// the same tab and row: false makes button() find the entry, true webButton().
Entry web(const QString& tab, const QString& row, const QString& path, bool besideControl)
{
    return Entry{tab, row, Kind::Web, {}, path, {}, besideControl};
}

// find returns the first match, so tab, row and besideControl must be unique together. "Serieller
// Port:" stands twice on the interface tab, once as a box and once as a web entry beside the
// control; "Auswertungsart:" is on two tabs. Titles may repeat, as "Hilfe: Suchmodus" does.
QList<Entry> makeEntries()
{
    return {
        // Main tab.
        box(tabMain, QStringLiteral("Access Key:"), QStringLiteral("Hilfe: Access Key"),
            QStringLiteral("<html><body width=''><p>Geben Sie hier den Access Key an. Diesen erhalten Sie im "
                           "Telvor Backend")),
        box(tabMain, QStringLiteral("E-Mail Auswertung:"), QStringLiteral("Hilfe: E-Mail Auswertung"),
            QStringLiteral("Starten oder beenden Sie die EMail-Auswertung")),
        box(tabMain, QStringLiteral("Serielle Auswertung:"), QStringLiteral("Hilfe: Serielle Auswertung"),
            QStringLiteral("Startet oder beendet die Auswertung eines seriellen/Com Ports.")),
        box(tabMain, QStringLiteral("Kommandozeile:"), QStringLiteral("Hilfe: Kommandozeileneingabe"),
            QStringLiteral("<html><body width=''>Strukturiert: Die Nachricht kommt in ihre Teile "
                           "(Stichwort, Nachricht, Adresse) aufgeteilt an.<br />DME: Die Nachricht kommt "
                           "unstrukturiert an und wird wie eine eingehende DME Nachricht ausgewertet.")),
        page(tabMain, QStringLiteral("Einsatzstichwörter:"), QStringLiteral("Haupt-Einsatzstichwoerter"),
             QStringLiteral("Hilfe: Haupteinstellungen Einsatzstichwoerter")),
        page(tabMain, QStringLiteral("Adressenersatz:"), QStringLiteral("Haupt-Adressenersatz"),
             QStringLiteral("Hilfe: Haupteinstellungen Adressenersatz")),
        page(tabMain, QStringLiteral("Adressenergänzung:"), QStringLiteral("Haupt-Adressenergaenzung"),
             QStringLiteral("Hilfe: Adressenergänzung")),
        box(tabMain, QStringLiteral("Standardstichwort:"), QStringLiteral("Hilfe: Standardstichwort"),
            QStringLiteral("Was solls als Einsatzstichwort verwendet werden, falls kein anderer gefunden wird?")),
        box(tabMain, QStringLiteral("Übertragung:"), QStringLiteral("Hilfe: Übertragung"),
            QStringLiteral("Was soll an den Server übertragen werden? Hier können sie die Übertragung "
                           "(Stichwort, Nachricht, Adresse) wieder einschränken.")),
        page(tabMain, QStringLiteral("Fahrzeugsuchwörter:"), QStringLiteral("Haupt-Fahrzeugsuchwoerter"),
             QStringLiteral("Hilfe: Haupteinstellungen Fahrzeugsuchwörter")),
        page(tabMain, QStringLiteral("Gruppensuchwörter:"), QStringLiteral("Haupt-Gruppensuchwoerter"),
             QStringLiteral("Hilfe: Haupteinstellungen Gruppensuchwörter")),
        box(tabMain, QStringLiteral("Grp&Fhzg Suchmodus:"), QStringLiteral("Hilfe: Suchmodus"),
            QStringLiteral("<html><body width=''>Ganze Nachricht: die ganze Nachricht wird auf Fahrzeuge und "
                           "Gruppen durchsucht.<br /> Nachrichtenteil: Nur der Teil, der zur Einsatznachricht "
                           "zugeteilt wurde, wird durchsucht.")),
        box(tabMain, QStringLiteral("Grp&Fhzg ergänzen:"), QStringLiteral("Hilfe: Suchmodus"),
            QStringLiteral("<html><body width=''>Ergänzen: Die in der Nachricht gefundenen Gruppen und Fahrzeuge "
                           "werden um die der Listensuche ergänzt.<br /> Ersatzweise: Die Gruppen- und "
                           "Fahrzeugsuche wird nur verwendet, wenn vorher keine anderen Werte (z.B. aus den "
                           "Einsatzstichwörtern) gefunden wurden.")),
        box(tabMain, QStringLiteral("Proxy:"), QStringLiteral("Hilfe: Proxy"),
            QStringLiteral("Geben Sie hier Ihre Proxy Daten an, falls diese Nötig sind.")),

        // E-mail tab.
        box(tabMail, QStringLiteral("Server und Port:"), QStringLiteral("Hilfe: E-Mail Host"),
            QStringLiteral("Geben Sie hier die Adresse ihrs Servers sowie den Port ein. z.B: imap.example.org | 993")),
        box(tabMail, QStringLiteral("E-Mail Type:"), QStringLiteral("Hilfe: E-Mail Server und Port"),
            QStringLiteral("Geben Sie hier den E-Mail Servertyp an. Entweder pop3 oder imap")),
        box(tabMail, QStringLiteral("E-Mail User:"), QStringLiteral("Hilfe: E-Mail User"),
            QStringLiteral("Geben Sie hier den Namen des Postfachs an, wie er für die Anmeldung benötigt wird")),
        box(tabMail, QStringLiteral("E-Mail Passwort:"), QStringLiteral("Hilfe: E-Mail Passwort"),
            QStringLiteral("Geben Sie hier das Passwort des Postfachs an, wie er für die Anmeldung benötigt wird")),
        page(tabMail, QStringLiteral("E-Mail Betreff:"), QStringLiteral("EMail-Betreff"),
             QStringLiteral("Hilfe: E-Mail Betreff")),
        box(tabMail, QStringLiteral("E-Mail Absender:"), QStringLiteral("Hilfe: E-Mail Absender"),
            QStringLiteral("<html><body width=''><p>Geben Sie hier den Absender, oder einen Teil davon, ein, bei "
                           "dem ein Alarm ausgelöst werden soll. <p> Der Absender wird ignoriert wenn verwenden "
                           "nicht ausgewählt wurde.")),
        page(tabMail, QStringLiteral("Alarm ohne Stichwort:"), QStringLiteral("EMail-AlarmOhneStichwort"),
             QStringLiteral("Hilfe: E-Mail Alarm ohne Stichwort")),
        box(tabMail, QStringLiteral("Nur Standardstichwort:"), QStringLiteral("Hilfe: E-Mail Stichwort überschreiben"),
            QStringLiteral("<html><body width=''><p>Wenn diese Option aktiviert ist, wird in einer Alarmierung, die "
                           "im Rahmen der E-Mail Auswertung erstellt wurde, immer das Standardstichwort verwendet.")),
        web(tabMail, QStringLiteral("Auswertungsart:"), QStringLiteral("/x/l4Ex"), false),
        // The row of the "Suchwörter verwalten" button.
        page(tabMail, QStringLiteral("Auswertung:"), QStringLiteral("EMail-Suchwoerter"),
             QStringLiteral("Hilfe: E-Mail Auswertungssuchwörter")),
        box(tabMail, QStringLiteral("manuelle Abfrage alle:"), QStringLiteral("Hilfe: E-Mail Delay"),
            QStringLiteral("In welchem Abstand soll das Postfach manuell abgefragt (pull) werden, falls der E-Mail "
                           "Server kein Push erlaubt?")),
        page(tabMail, QStringLiteral("Trennzeichen:"), QStringLiteral("EMail-Trennzeichen"),
             QStringLiteral("Hilfe: E-Mail Trennzeichen")),

        // Interface tab.
        box(tabPort, QStringLiteral("Auswertungsart:"), QStringLiteral("Hilfe: Schnittstelle"),
            QStringLiteral("Wählen Sie hier zwischen der Auswertung eines binären Relais (sendet 1'en wenn ein Alarm "
                           "anliegt), Oelmann oder Swissphone Boss920/925 Schnittstelle")),
        box(tabPort, QStringLiteral("Serieller Port:"), QStringLiteral("Hilfe: Schnittstelle Serieller Port"),
            QStringLiteral("Geben Sie hier den Seriellen Port des Geräts an. z.B: 'COM3'. Verwenden Sie 'Ports "
                           "Scannen' um eine Übersicht über alle verfügbaren Ports zu bekommen."),
            QStringLiteral(" Sollte das Programm beim starten nicht den hier angebebenen Port finden, so wird es den "
                           "ersten gefundenen auswählen.")),
        web(tabPort, QStringLiteral("Serieller Port:"), QStringLiteral("/x/VoEZ"), true),
        page(tabPort, QStringLiteral("Separatoren:"), QStringLiteral("DME-SeparatorenAdressensuchsystem"),
             QStringLiteral("Hilfe: DME Separatoren Adressensuchsystem")),
        box(tabPort, QStringLiteral("RIC Liste:"), QStringLiteral("Hilfe: Schnittstelle RIC Liste"),
            QStringLiteral("<html><body width=''><p>Geben Sie hier die Zeichenfolgen der RIC ein, so wie sie im DME "
                           "benannt werden.<p>Aktivieren Sie \"Priorität\", wenn die hier hinterlegten "
                           "Stichwörter, Gruppen und Fahrzeuge bei der Alarmierung Vorrang haben sollen. "
                           "Andernfalls werden sie nur verwendet, wenn über die anderen Methoden kein Stichwort "
                           "gefunden wurde.")),
        box(tabPort, QStringLiteral("Übermitteltes Stichwort:"),
            QStringLiteral("Hilfe: Priorität übermitteltes Stichwort"),
            QStringLiteral("Bei einigen Suchmodus wird mit dieser Einstellung versucht, dass enthaltene Stichwort zu "
                           "übertragen. Dies dient vorallem dazu, nicht jede Stichwort Variation eintragen zu "
                           "müssen.")),
        box(tabPort, QStringLiteral("Manueller Alarm:"), QStringLiteral("Hilfe: Schnittstelle manueller Alarmtest"),
            QStringLiteral("Testen Sie hier Ihre Einstellungen. Der im Textfeld eingegebene Text wird so behandelt "
                           "als käme er aus der COM Schnittstelle")),

        // Printer tab.
        box(tabPrint, QStringLiteral("Alarmmeldungen drucken"), QStringLiteral("Hilfe: Alarmmeldungen drucken"),
            QStringLiteral("<html><body width=''><p>Wenn diese Schaltfläche aktiviert ist, wird jede Alarmmeldung "
                           "ausgedruckt!")),
        box(tabPrint, QStringLiteral("PDF-Anhänge drucken"), QStringLiteral("Hilfe: PDF-Anhang drucken"),
            QStringLiteral("<html><body width=''><p>Wenn diese Schaltfläche aktiviert ist, wird jeder in einer "
                           "E-Mail gefundene PDF-Anhang ausgedruckt!<br />Achtung: Dafür wird ein PDF Programm "
                           "wie \"Adobe Acrobat Reader\" benötigt.")),
        box(tabPrint, QStringLiteral("Druckername"), QStringLiteral("Hilfe: Druckername"),
            QStringLiteral("<html><body width=''><p>Über diesen Schalter werden die verfügbaren Drucker angezeigt und "
                           "ausgewählt")),
        box(tabPrint, QStringLiteral("Schriftgröße Depesche"), QStringLiteral("Hilfe: Schriftgröße"),
            QStringLiteral("<html><body width=''><p>Legt fest, wie groß die Alarmdepeschen ausgedruckt werden sollen.")),
        box(tabPrint, QStringLiteral("Anzahl Ausdrucke"), QStringLiteral("Hilfe: Anzahl Ausdrucke"),
            QStringLiteral("<html><body width=''><p>Legt fest, wie oft ein Dokument ausgedruckt werden soll.")),
    };
}

// The pointer goes into the list that entries() keeps, which nothing here changes, so it stays
// valid. Null means no such entry.
const Entry* find(const QString& tab, const QString& row, bool besideControl)
{
    for (const Entry& e : Help::entries())
        if (e.tab == tab && e.row == row && e.besideControl == besideControl)
            return &e;
    return nullptr;
}

QString lineSeparator()
{
    const QString sep = Core::lineSeparator.get();
    return sep.isEmpty() ? QStringLiteral("\n") : sep;
}

// Failures of the browser hand-over are no user's business: they go to standard error the way a
// stack trace would, and so show up in the log console.
void printFailure(const QString& what, const QString& url)
{
    const QString sep = lineSeparator();
    // With "no desktop on this platform" this gives "Help.BrowseFailure: no desktop on this
    // platform" and, on the next line after a tab, the call with its address.
    const QString text = QStringLiteral("Help.BrowseFailure: ") + what + sep + QStringLiteral("\tat Help::openWebpage(")
        + url + QLatin1Char(')') + sep;
    ConsoleStream::writeLine(stderr, text.toLocal8Bit());
}

void inertLinks(QLabel* label)
{
    // A page is shown, never followed: a link could name a program or a remote file.
    label->setOpenExternalLinks(false);
    // Only the two link bits are taken away; whatever else the label allows, such as selecting
    // text, stays as it was.
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse
                                   & ~Qt::LinksAccessibleByKeyboard);
}

void press(const Entry& e)
{
    // Pages and web addresses are resolved at the press, not when the button is made, so a changed
    // file or host setting counts from the next press.
    switch (e.kind) {
    case Kind::Box:
        Help::showBox(e.secondPart.isEmpty() ? e.text : e.text + lineSeparator() + e.secondPart, e.title);
        return;
    case Kind::Page:
        // A page that cannot be opened comes back empty, and the box then shows only its title.
        Help::showBox(Help::returnHTML(e.text), e.title);
        return;
    case Kind::Web: {
        const QString url = Help::webUrl(e.text);
        if (url.isEmpty())
            printFailure(QStringLiteral("malformed help host \"") + Core::helpHost.get() + QStringLiteral("\""),
                         QStringLiteral("https://") + Core::helpHost.get() + e.text);
        else
            Help::openWebpage(url);
        return;
    }
    }
}

// The button has no parent yet; the caller places it. A web entry has no title, so its accessible
// name comes from the row, as in "Online-Hilfe: Serieller Port:".
QPushButton* makeButton(const Entry* e)
{
    // Rows without help get no button, so callers of button() and webButton() must expect null.
    if (!e)
        return nullptr;
    auto* b = new QPushButton;
    b->setIcon(IconUtils::getGeneralIcon(QStringLiteral("Information"), 24));
    b->setIconSize(QSize(24, 24));
    b->setFlat(true);
    // No caption: the screen reader and the tests know it by this name.
    b->setAccessibleName(e->kind == Kind::Web ? QStringLiteral("Online-Hilfe: ") + e->row : e->title);
    // The handler keeps its own copy of the entry, so it does not hang on the pointer passed in.
    const Entry entry = *e;
    QObject::connect(b, &QPushButton::clicked, b, [entry] { press(entry); });
    return b;
}

} // namespace

const QList<Entry>& Help::entries()
{
    // Built at the first call and kept until the program ends; concurrent first calls wait for the
    // one that builds it.
    static const QList<Entry> all = makeEntries();
    return all;
}

// Finds the entry whose besideControl is false, whatever its kind: on the mail tab
// "Auswertungsart:" gives a web entry here too.
QPushButton* Help::button(const QString& tab, const QString& row) { return makeButton(find(tab, row, false)); }

// Finds the second button of a row, the one beside its control; only "Serieller Port:" has such an
// entry.
QPushButton* Help::webButton(const QString& tab, const QString& row) { return makeButton(find(tab, row, true)); }

// Returns the page as one line, or an empty string if the file cannot be opened. Page
// EMail-Betreff is read from doku/EMail-Betreff.html below the base path.
QString Help::returnHTML(const QString& page)
{
    QString base = Core::absolutePath.get();
    if (base.isEmpty())
        base = QDir::currentPath();
    QFile file(base + QStringLiteral("/doku/") + page + QStringLiteral(".html"));
    if (!file.open(QIODevice::ReadOnly)) {
        Core::logger()->warning(QStringLiteral("Konnte HTML Datei ") + page + QStringLiteral(" nicht öffnen! ")
                                + file.errorString());
        return {};
    }
    const QByteArray bytes = file.readAll();
    // A read that fails midway is logged, but the bytes read so far are still returned.
    if (file.error() != QFileDevice::NoError)
        Core::logger()->warning(QStringLiteral("Konnte HTML Datei ") + page + QStringLiteral(" nicht öffnen! ")
                                + file.errorString());
    // Line by line without the line ends: "\r\n", "\r" and "\n" all end a line.
    const QString text = QString::fromLocal8Bit(bytes);
    QString joined;
    joined.reserve(text.size());
    // No space takes the place of a line end: "Alarm" and "Test" on two lines become "AlarmTest",
    // so a page must carry its own spaces or tags there.
    for (QChar c : text)
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            joined.append(c);
    return joined;
}

// Each failed check ends the call with one printed report; no exception or return value tells the
// caller.
void Help::openWebpage(const QString& text)
{
    // Opening addresses through the desktop needs a GUI application, which a console or test run
    // may not have.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        printFailure(QStringLiteral("no desktop on this platform"), text);
        return;
    }
    // Strict mode rejects an address with illegal characters instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        printFailure(QStringLiteral("malformed URL: ") + url.errorString(), text);
        return;
    }
    // An address without a scheme, such as help/page, is valid for QUrl but relative, and no
    // handler could be chosen for it.
    if (url.isRelative()) {
        printFailure(QStringLiteral("no protocol: ") + text, text);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        printFailure(QStringLiteral("the desktop could not open the URL"), text);
}

// An empty result is the sign for a host that ServiceAddress::isDomain refuses, so callers must
// test for it.
QString Help::webUrl(const QString& path)
{
    const QString host = Core::helpHost.get();
    if (!ServiceAddress::isDomain(host))
        return {};
    // The path is appended as it is and so must bring its leading slash, as "/x/VoEZ" does.
    return QStringLiteral("https://") + host + path;
}

Qt::TextFormat Help::textFormat(const QString& text)
{
    // The test is exact in case and position: a leading blank or a doctype before the tag makes
    // the text plain, and its markup is then shown as written.
    return text.startsWith(QLatin1String("<html>")) ? Qt::RichText : Qt::PlainText;
}

void Help::showBox(const QString& text, const QString& title)
{
    // The text is left empty at first so that its format is set before it arrives; Qt's automatic
    // guess is not used on it.
    QMessageBox box(QMessageBox::Information, title, QString(), QMessageBox::Ok);
    box.setTextFormat(textFormat(text));
    box.setText(text);
    // The label with the message is found by the object name Qt gives it inside the box.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        inertLinks(label);
    box.exec();
}

// Shows a page inside a window instead of in a box, under the same format and link rules. The
// label has no parent, so the caller takes ownership.
QLabel* Help::pageLabel(const QString& page)
{
    const QString text = returnHTML(page);
    auto* label = new QLabel;
    label->setTextFormat(textFormat(text));
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    inertLinks(label);
    return label;
}
