// Every help button of the real window: found in its row the way the user sees it, clicked,
// and the box it opens (or the address handed to the browser) read.
#include "HelpKit.h"
#include "WindowKit.h"

#include "help/Help.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <map>
#include <set>

using WindowKit::Display;

namespace {

using namespace HelpKit;

// Written into the station's settings before the window starts. An opened address that carries
// this host therefore shows that the host comes from the settings.
const QString helpHost = QStringLiteral("hilfe.station.example");


// Tells how a press is judged. Web stands for a button in the help column that opens a web page,
// WebBeside for a second button next to the row's controls; both must open no box.
enum class Expect { Exact, Fragments, Page, Web, WebBeside };

// One button and what its press must bring. Tab and row together find the row, and `expect`
// decides which of the other fields are read. The title remains empty for the web cases, which
// have no box.
struct Case {
    QString tab;
    QString row;
    Expect expect;
    QString title;
    QString value;     // Exact: the text; Page: the page name; Web: the path
    QStringList parts = {}; // Fragments: texts that follow each other in the box's text
};

// The table serves twice in the test below: as the list of rows that must have help, and as the
// list of buttons to press. It is built once, at the first call, and the returned reference stays
// valid after that.
const std::vector<Case>& everyButton()
{
    // Texts under Exact are compared character by character, spelling and blanks included, so a
    // change to a help text has to be repeated here. "Serieller Port:" is listed twice because
    // that row has two buttons, one for its box and one for the web page. The 38 cases thus cover
    // 37 rows.
    static const std::vector<Case> cases = {
        {tabMain, "Access Key:", Expect::Exact, "Hilfe: Access Key",
         "<html><body width=''><p>Geben Sie hier den Access Key an. Diesen erhalten Sie im Telvor Backend"},
        {tabMain, "E-Mail Auswertung:", Expect::Exact, "Hilfe: E-Mail Auswertung",
         "Starten oder beenden Sie die EMail-Auswertung"},
        {tabMain, "Serielle Auswertung:", Expect::Exact, "Hilfe: Serielle Auswertung",
         "Startet oder beendet die Auswertung eines seriellen/Com Ports."},
        {tabMain, "Kommandozeile:", Expect::Fragments, "Hilfe: Kommandozeileneingabe",
         {}, {"<html>", "Strukturiert:", "Stichwort", "Nachricht", "Adresse", "<br />", "DME:", "unstrukturiert"}},
        {tabMain, "Einsatzstichwörter:", Expect::Page, "Hilfe: Haupteinstellungen Einsatzstichwoerter",
         "Haupt-Einsatzstichwoerter"},
        {tabMain, "Adressenersatz:", Expect::Page, "Hilfe: Haupteinstellungen Adressenersatz", "Haupt-Adressenersatz"},
        {tabMain, "Adressenergänzung:", Expect::Page, "Hilfe: Adressenergänzung", "Haupt-Adressenergaenzung"},
        {tabMain, "Standardstichwort:", Expect::Exact, "Hilfe: Standardstichwort",
         "Was solls als Einsatzstichwort verwendet werden, falls kein anderer gefunden wird?"},
        {tabMain, "Übertragung:", Expect::Exact, "Hilfe: Übertragung",
         "Was soll an den Server übertragen werden? Hier können sie die Übertragung (Stichwort, Nachricht, "
         "Adresse) wieder einschränken."},
        {tabMain, "Fahrzeugsuchwörter:", Expect::Page, "Hilfe: Haupteinstellungen Fahrzeugsuchwörter",
         "Haupt-Fahrzeugsuchwoerter"},
        {tabMain, "Gruppensuchwörter:", Expect::Page, "Hilfe: Haupteinstellungen Gruppensuchwörter",
         "Haupt-Gruppensuchwoerter"},
        {tabMain, "Grp&Fhzg Suchmodus:", Expect::Exact, "Hilfe: Suchmodus",
         "<html><body width=''>Ganze Nachricht: die ganze Nachricht wird auf Fahrzeuge und Gruppen durchsucht.<br "
         "/> Nachrichtenteil: Nur der Teil, der zur Einsatznachricht zugeteilt wurde, wird durchsucht."},
        {tabMain, "Grp&Fhzg ergänzen:", Expect::Fragments, "Hilfe: Suchmodus",
         {}, {"<html>", "Ergänzen:", "Listensuche", "<br />", "Ersatzweise:", "Einsatzstichwörter"}},
        {tabMain, "Proxy:", Expect::Exact, "Hilfe: Proxy",
         "Geben Sie hier Ihre Proxy Daten an, falls diese Nötig sind."},

        {tabMail, "Server und Port:", Expect::Fragments, "Hilfe: E-Mail Host",
         {}, {"Geben Sie hier die Adresse ihrs Servers sowie den Port ein. z.B: ", ".", " | 993"}},
        {tabMail, "E-Mail Type:", Expect::Exact, "Hilfe: E-Mail Server und Port",
         "Geben Sie hier den E-Mail Servertyp an. Entweder pop3 oder imap"},
        {tabMail, "E-Mail User:", Expect::Exact, "Hilfe: E-Mail User",
         "Geben Sie hier den Namen des Postfachs an, wie er für die Anmeldung benötigt wird"},
        {tabMail, "E-Mail Passwort:", Expect::Exact, "Hilfe: E-Mail Passwort",
         "Geben Sie hier das Passwort des Postfachs an, wie er für die Anmeldung benötigt wird"},
        {tabMail, "E-Mail Betreff:", Expect::Page, "Hilfe: E-Mail Betreff", "EMail-Betreff"},
        {tabMail, "E-Mail Absender:", Expect::Exact, "Hilfe: E-Mail Absender",
         "<html><body width=''><p>Geben Sie hier den Absender, oder einen Teil davon, ein, bei dem ein Alarm "
         "ausgelöst werden soll. <p> Der Absender wird ignoriert wenn verwenden nicht ausgewählt wurde."},
        {tabMail, "Alarm ohne Stichwort:", Expect::Page, "Hilfe: E-Mail Alarm ohne Stichwort",
         "EMail-AlarmOhneStichwort"},
        {tabMail, "Nur Standardstichwort:", Expect::Exact, "Hilfe: E-Mail Stichwort überschreiben",
         "<html><body width=''><p>Wenn diese Option aktiviert ist, wird in einer Alarmierung, die im Rahmen der "
         "E-Mail Auswertung erstellt wurde, immer das Standardstichwort verwendet."},
        {tabMail, "Auswertungsart:", Expect::Web, {}, "/x/l4Ex"},
        {tabMail, "Auswertung:", Expect::Page, "Hilfe: E-Mail Auswertungssuchwörter", "EMail-Suchwoerter"},
        {tabMail, "manuelle Abfrage alle:", Expect::Exact, "Hilfe: E-Mail Delay",
         "In welchem Abstand soll das Postfach manuell abgefragt (pull) werden, falls der E-Mail Server kein Push "
         "erlaubt?"},
        {tabMail, "Trennzeichen:", Expect::Page, "Hilfe: E-Mail Trennzeichen", "EMail-Trennzeichen"},

        {tabPort, "Auswertungsart:", Expect::Exact, "Hilfe: Schnittstelle",
         "Wählen Sie hier zwischen der Auswertung eines binären Relais (sendet 1'en wenn ein Alarm anliegt), "
         "Oelmann oder Swissphone Boss920/925 Schnittstelle"},
        {tabPort, "Serieller Port:", Expect::Exact, "Hilfe: Schnittstelle Serieller Port",
         "Geben Sie hier den Seriellen Port des Geräts an. z.B: 'COM3'. Verwenden Sie 'Ports Scannen' um eine "
         "Übersicht über alle verfügbaren Ports zu bekommen.\n Sollte das Programm beim starten nicht den hier "
         "angebebenen Port finden, so wird es den ersten gefundenen auswählen."},
        {tabPort, "Serieller Port:", Expect::WebBeside, {}, "/x/VoEZ"},
        {tabPort, "Separatoren:", Expect::Page, "Hilfe: DME Separatoren Adressensuchsystem",
         "DME-SeparatorenAdressensuchsystem"},
        {tabPort, "RIC Liste:", Expect::Fragments, "Hilfe: Schnittstelle RIC Liste",
         {}, {"<html>", "RIC", "DME", "\"Priorität\"", "Stichwörter, Gruppen und Fahrzeuge", "kein Stichwort"}},
        {tabPort, "Übermitteltes Stichwort:", Expect::Exact, "Hilfe: Priorität übermitteltes Stichwort",
         "Bei einigen Suchmodus wird mit dieser Einstellung versucht, dass enthaltene Stichwort zu übertragen. Dies "
         "dient vorallem dazu, nicht jede Stichwort Variation eintragen zu müssen."},
        {tabPort, "Manueller Alarm:", Expect::Exact, "Hilfe: Schnittstelle manueller Alarmtest",
         "Testen Sie hier Ihre Einstellungen. Der im Textfeld eingegebene Text wird so behandelt als käme er aus der "
         "COM Schnittstelle"},

        {tabPrint, "Alarmmeldungen drucken", Expect::Exact, "Hilfe: Alarmmeldungen drucken",
         "<html><body width=''><p>Wenn diese Schaltfläche aktiviert ist, wird jede Alarmmeldung ausgedruckt!"},
        {tabPrint, "PDF-Anhänge drucken", Expect::Fragments, "Hilfe: PDF-Anhang drucken",
         {}, {"<html>", "PDF-Anhang", "ausgedruckt", "<br />", "\"Adobe Acrobat Reader\""}},
        {tabPrint, "Druckername", Expect::Exact, "Hilfe: Druckername",
         "<html><body width=''><p>Über diesen Schalter werden die verfügbaren Drucker angezeigt und ausgewählt"},
        {tabPrint, "Schriftgröße Depesche", Expect::Exact, "Hilfe: Schriftgröße",
         "<html><body width=''><p>Legt fest, wie groß die Alarmdepeschen ausgedruckt werden sollen."},
        {tabPrint, "Anzahl Ausdrucke", Expect::Exact, "Hilfe: Anzahl Ausdrucke",
         "<html><body width=''><p>Legt fest, wie oft ein Dokument ausgedruckt werden soll."},
    };
    return cases;
}

// Searches each fragment from the end of the previous hit, so that order counts. In "abcabc" the
// fragments "c" and "a" are found at 2 and 3; the "a" at 0 lies before the "c" and is not
// accepted. After a miss the position stays where it was, so the remaining fragments are still
// checked.
void expectFragmentsInOrder(const QString& text, const QStringList& fragments, const std::string& where)
{
    qsizetype from = 0;
    for (const QString& part : fragments) {
        const qsizetype at = text.indexOf(part, from);
        EXPECT_GE(at, 0) << where << ": missing \"" << part.toStdString() << "\" in " << text.toStdString();
        if (at >= 0)
            from = at + part.size();
    }
}


// Each settings row of a tab by its heading: the button in the help column (or null) and the
// web-help button beside the row's controls (or null).
struct RowHelp {
    // Both pointers belong to the window and are valid as long as the tab's widgets live.
    QPushButton* help = nullptr;
    QPushButton* beside = nullptr;
};

// Reads the rows from the tab's grids as laid out: heading in column 0, help button in column 1,
// controls in column 2. A tab that cannot be shown gives an empty map, which the test then reports
// as a missing row. If a heading occurred twice in one tab, the later row would replace the
// earlier one.
std::map<QString, RowHelp> rowsOf(WindowKit::Window& w, const QString& tab)
{
    std::map<QString, RowHelp> rows;
    QWidget* page = w.showTab(tab);
    if (!page)
        return rows;
    for (QGridLayout* grid : page->findChildren<QGridLayout*>()) {
        for (int i = 0; i < grid->count(); ++i) {
            int row, col, rs, cs;
            grid->getItemPosition(i, &row, &col, &rs, &cs);
            // Cells outside column 0, and cells there without a label, start no row. Each row is
            // thus taken up once, by way of its heading.
            QLabel* heading = col == 0 ? WindowKit::Window::inCell<QLabel>(grid->itemAt(i)) : nullptr;
            if (!heading)
                continue;
            RowHelp found;
            // A row without help leaves this null, which is a valid result: the test compares it
            // with the table.
            found.help = WindowKit::Window::inCell<QPushButton>(grid->itemAtPosition(row, 1));
            // The row may have nothing in column 2, or a layout instead of a widget; both mean
            // that no web button is found. The help buttons carry no text, so the accessible name
            // is what tells the web button from the other buttons among the controls.
            if (QLayoutItem* item = grid->itemAtPosition(row, 2); item && item->widget())
                for (QPushButton* b : item->widget()->findChildren<QPushButton*>())
                    if (b->accessibleName().startsWith(QLatin1String("Online-Hilfe")))
                        found.beside = b;
            rows[heading->text()] = found;
        }
    }
    return rows;
}

} // namespace

TEST(HelpWindow, EveryHelpButtonShowsItsBoxPageOrWebPage)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    WindowKit::Window w;
    // Pages and host are put in place before run, so that the window finds them from its first
    // moment.
    HelpKit::copyPages(w.station().dir());
    w.station().put({{QStringLiteral("helpHost"), helpHost}});
    Browser browser;
    // Filled by the message box handler while a button's click is still in progress, and read by
    // the loop once the click has returned.
    HelpKit::SeenBox seen;
    // Answers a box while it is open. Without it the click that opened the box would not come
    // back, so the box is confirmed by its first button and, if it is still visible after that,
    // closed directly.
    w.onMessageBox = [&](QMessageBox* box) {
        seen = HelpKit::read(box);
        if (seen.title == QStringLiteral("Hilfe: Haupteinstellungen Einsatzstichwoerter"))
            HelpKit::saveScreenshot(box, QStringLiteral("help-box.png"));
        if (QAbstractButton* ok = box->buttons().value(0))
            QTest::mouseClick(ok, Qt::LeftButton);
        if (box->isVisible())
            box->done(0);
        return true;
    };
    w.run([&] {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        // The buttons are collected once and pressed later, after further changes of tab. This
        // works because the tabs keep their widgets when another one is shown.
        std::map<QString, std::map<QString, RowHelp>> window;
        for (const QString& tab : {tabMain, tabMail, tabPort, tabPrint})
            window[tab] = rowsOf(w, tab);

        // Every row of the window with help is in the table, and the table names no other row.
        std::set<std::pair<QString, QString>> withHelp;
        // The set folds the two cases of the serial port's row into one entry, since they share
        // tab and heading.
        for (const Case& c : everyButton())
            withHelp.insert({c.tab, c.row});
        // This direction finds a row whose help is missing from the table, or the reverse. A table
        // row that the window lacks altogether does not show up here; the "no such row" check in
        // the loop below catches it.
        for (const auto& [tab, rows] : window)
            for (const auto& [heading, row] : rows)
                EXPECT_EQ(row.help != nullptr, withHelp.count({tab, heading}) == 1)
                    << (tab + QLatin1Char('|') + heading).toStdString();
        // The row without help has to be present in the window, otherwise the comparison above
        // would have passed without ever looking at it.
        EXPECT_TRUE(window[tabPort].count(QStringLiteral("Adressensuchsystem:")));

        int boxes = 0, pages = 0, webs = 0;
        for (const Case& c : everyButton()) {
            const std::string where = (c.tab + QLatin1Char('|') + c.row).toStdString();
            const bool beside = c.expect == Expect::WebBeside;
            ASSERT_TRUE(window[c.tab].count(c.row)) << where << ": no such row";
            // The tab must be in front again, because a button on a hidden tab is not visible and
            // could not be clicked by a user.
            w.showTab(c.tab);
            const RowHelp& row = window[c.tab][c.row];
            QPushButton* b = beside ? row.beside : row.help;
            ASSERT_NE(b, nullptr) << where;
            EXPECT_TRUE(b->text().isEmpty()) << where;
            EXPECT_TRUE(b->isFlat()) << where;
            EXPECT_FALSE(b->icon().isNull()) << where;
            EXPECT_TRUE(b->isVisible()) << where;
            // Both results are reset before each press, so that a button that does nothing cannot
            // pass on the outcome of the one before.
            browser.opened.clear();
            seen = {};
            QTest::mouseClick(b, Qt::LeftButton);

            if (c.expect == Expect::Web || beside) {
                ++webs;
                // Leaves a short time for a box or an address that arrives late. Without it the
                // check that no box appears could come too early.
                QTest::qWait(50);
                EXPECT_FALSE(seen.shown) << where;
                EXPECT_EQ(browser.opened, QStringList{QStringLiteral("https://") + helpHost + c.value}) << where;
                continue;
            }
            EXPECT_TRUE(browser.opened.isEmpty()) << where;
            ASSERT_TRUE(seen.shown) << where;
            EXPECT_EQ(seen.title, c.title) << where;
            HelpKit::expectHelpBox(seen, where);
            switch (c.expect) {
            case Expect::Exact:
                ++boxes;
                EXPECT_EQ(seen.text, c.value) << where;
                break;
            case Expect::Fragments:
                ++boxes;
                expectFragmentsInOrder(seen.text, c.parts, where);
                break;
            case Expect::Page:
                ++pages;
                // The next comparison reads the page through the program's own function. If a page
                // were missing, both sides could be empty and agree, so the start of the text is
                // checked on its own.
                EXPECT_TRUE(seen.text.startsWith(QLatin1String("<html>"))) << where;
                EXPECT_EQ(seen.text, Help::returnHTML(c.value)) << where;
                EXPECT_FALSE(seen.text.contains(QLatin1Char('\n'))) << where;
                break;
            // The web kinds have left the loop round by `continue` and do not come here. A kind
            // added later would land here uncounted and show up as a difference in the totals.
            default:
                break;
            }
        }
        // The totals 26, 10 and 2 add up to the 38 cases of the table, so a case that was moved to
        // another kind or dropped is noticed.
        EXPECT_EQ(boxes, 26);
        EXPECT_EQ(pages, 10);
        EXPECT_EQ(webs, 2);
        // The handler is registered for the whole process and refers to the local browser object,
        // so it is removed while that object still exists.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        // The information tab shows its page.
        w.showTab(QStringLiteral(" Informationen "));
        auto* info = w.window()->findChild<QLabel*>(QStringLiteral("infoPage"));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->text(), Help::returnHTML(QStringLiteral("Informationen")));
        EXPECT_TRUE(info->text().startsWith(QLatin1String("<html>")));
        // The text wraps, so the height it needs depends on the width it was given. A label lower
        // than that would lose the end of the page.
        EXPECT_GE(info->height(), info->heightForWidth(info->width())) << "the page is cut off";
        w.screenshot(QStringLiteral("help-information-tab"));
    });
    // Looked up after the run, over the whole log. A page that could not be opened is logged with
    // these words, including one that was read without any button being pressed.
    EXPECT_EQ(w.log().count(QStringLiteral("Konnte HTML Datei")), 0) << w.log().toStdString();
}

WINDOW_TEST_MAIN()

#include "moc_HelpKit.cpp"
