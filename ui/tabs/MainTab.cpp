#include "tabs/MainTab.h"

#include "tabs/TabKit.h"

#include "editors/ListEditors.h"
#include "help/Help.h"
#include "widgets/GradientPanel.h"
#include "widgets/Gui.h"
#include "widgets/TabGrid.h"

#include "mailfront/MailSources.h"
#include "serial/ReadSerialComm.h"
#include "serial/SerialPortError.h"

#include "base/Core.h"
#include "log/Logger.h"
#include "net/Auth.h"
#include "text/TextKit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace TabKit;

namespace {

const QString tabTitle = QStringLiteral(" Haupteinstellungen ");

QString verifyCaption()
{
    // The build's captions; the authentication sets its own ones afterwards.
    if (Core::authed.get()) {
        switch (Core::level.get()) {
        case 1: return QStringLiteral("1 keine Details ");
        case 2: return QStringLiteral("2 E.Stichwort");
        case 3: return QStringLiteral("3 Vollzugriff");
        case 4: return QStringLiteral("4 Leitstelle");
        default: break;
        }
    }
    return QStringLiteral("Mit Server authentifizieren");
}

QString transferCaption(int mode)
{
    switch (mode) {
    case 2: return QStringLiteral("Nur Stichwort und Nachricht");
    case 3: return QStringLiteral("Nur Stichwort und Adresse");
    case 4: return QStringLiteral("Nur Einsatzstichwort");
    default: return QStringLiteral("Vollständige Übertragung");
    }
}

// Modes 2 to 4 are restricted and shown on the error colour; mode 1 on the default background.
void paintTransfer(QPushButton* b, int mode)
{
    if (mode >= 2 && mode <= 4) {
        QPalette p = b->palette();
        p.setColor(QPalette::Button, Gui::errorColour());
        b->setPalette(p);
        b->setAutoFillBackground(true);
    } else {
        b->setPalette(QPalette());
        b->setAutoFillBackground(false);
    }
}

// The mailbox service and, without a control of its own, the folder watcher start as soon as
// the mailbox button exists.
void startMailSources()
{
    if (Core::emailService.get())
        MailSources::emailServiceLauncher(false);
    if (Core::fileReader.get()) {
        log()->info(QStringLiteral("fileReader!"));
        MailSources::startFolderWatcher(Core::filePath.get());
    } else {
        log()->info(QStringLiteral("no filereader!"));
    }
}

void serialPressed(QPushButton* b)
{
    if (!Core::authed.get()) {
        log()->warning(QStringLiteral("Noch nicht authentifiziert, Schnittstellenauswertung nicht gestartet."));
        return;
    }
    if (Core::portLine.get()) {
        Core::portLine.set(false);
        Core::portLineText.set(Gui::AKTIVIEREN);
        ReadSerialComm::disconnect();
    } else {
        Core::portLine.set(true);
        Core::portLineText.set(Gui::DEAKTIVIEREN);
        log()->info(QStringLiteral("CommPort gestartet."));
        const QString port = Core::comPort.get();
        bool search = false;
        try {
            ReadSerialComm().connect(port);
        } catch (const SerialPortError& e) {
            log()->warning(QStringLiteral("Angegebener serieller Port ") + port
                           + (e.inUse() ? QStringLiteral(" konnte nicht geöffnet werden, da er bereits in Verwendung ist! "
                                                         "Suche nach anderem und starte diesen. ")
                                        : QStringLiteral(" konnte nicht geöffnet werden. Suche nach anderem und starte diesen. "))
                           + e.message());
            search = true;
        } catch (const std::exception& e) {
            log()->warning(QStringLiteral("Angegebener serieller Port ") + port
                           + QStringLiteral(" konnte nicht geöffnet werden. Suche nach anderem und starte diesen. ")
                           + QString::fromLocal8Bit(e.what()));
            search = true;
        }
        if (search)
            ReadSerialComm::listPorts(true);
    }
    b->setText(Core::portLineText.get());
    Core::portLine.store(Core::portLine.get());
    Core::portLineText.store(Core::portLineText.get());
    log()->fine(QStringLiteral("CommPort Line: ") + boolText(Core::portLine.get()));
}

// The two-state cycles 1 -> 2 -> 1; a stored 0 is warned about and goes to 1; any other value
// leaves the button without effect.
void cycle(QPushButton* b, IntSetting& setting, const QString& unknown, const QString& unknownEnd,
           const QString& one, const QString& two)
{
    const int mode = setting.get();
    if (mode == 0)
        log()->warning(unknown + QString::number(mode) + unknownEnd);
    if (mode == 2 || mode == 0) {
        setting.store(1);
        b->setText(one);
    } else if (mode == 1) {
        setting.store(2);
        b->setText(two);
    }
}

void cmdLinePressed(QPushButton* b)
{
    cycle(b, Core::cmdLineModus, QStringLiteral("Kommandozeilenmodus unbekannt: "),
          QStringLiteral(" gehe auf Strukturiert."), QStringLiteral("Strukturiert"), QStringLiteral("DME"));
}

void transferPressed(QPushButton* b)
{
    const int mode = Core::transferMode.get();
    const int next = mode >= 1 && mode <= 3 ? mode + 1 : 1;
    b->setText(transferCaption(next));
    paintTransfer(b, next);
    Core::transferMode.store(next);
}

void searchModePressed(QPushButton* b)
{
    cycle(b, Core::suchModus, QStringLiteral("Gruppen/Fahrzeug Suchmodus unbekannt: "),
          QStringLiteral(" gehe auf überall."), QStringLiteral("Ganze Nachricht"), QStringLiteral("Nachrichtenteil"));
}

void keywordPressed(QPushButton* b)
{
    const bool now = !Core::textAndType.get();
    Core::textAndType.set(now);
    b->setText(now ? QStringLiteral("Stichwort und Suchwert") : QStringLiteral("nur Stichwort"));
    log()->info(now ? QStringLiteral("Stichwort und Suchwert werden übertragen.")
                    : QStringLiteral("Nur das Stichwort wird übertragen."));
    Core::textAndType.store(now);
    log()->fine(QStringLiteral("Text and Type: ") + boolText(now));
}

void supplementPressed(QPushButton* b)
{
    const bool now = !Core::additionalGV.get();
    Core::additionalGV.set(now);
    if (now) {
        log()->info(QStringLiteral(
            "Die in der Nachricht gefundenen Gruppen und Fahrzeuge werden um die aus der Suche ergänzt."));
        b->setText(QStringLiteral("Ergänzen"));
    } else {
        log()->info(QStringLiteral(
            "Gruppen- und Fahrzeugsuche wird nur verwendet, wenn vorher keine anderen Werte gefunden wurden."));
        b->setText(QStringLiteral("Ersatzweise"));
    }
    Core::additionalGV.store(now);
}

QPushButton* pressButton(const QString& name, const QString& caption, void (*pressed)(QPushButton*))
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    QObject::connect(b, &QPushButton::clicked, b, [b, pressed] { pressed(b); });
    return b;
}

// A text-field pair whose value is normalised, stored as text and logged with `prefix`
// (none: silent).
void textPair(QLineEdit* f, TextSetting& setting, QString (*normalise)(const QString&), const QString& prefix)
{
    TextSetting* s = &setting;
    onCommit(f, [f, s, normalise, prefix](bool enter) {
        const QString value = normalise ? normalise(f->text()) : f->text();
        s->store(value);
        if (prefix.isEmpty())
            return;
        if (enter)
            log()->info(prefix + value);
        else
            Core::ereignis(prefix + value);
    });
}

QString townText(const QString& text) { return TextKit::trim(text) + QLatin1Char(' '); }
QString trimmed(const QString& text) { return TextKit::trim(text); }

} // namespace

QWidget* MainTab::build()
{
    auto* panel = new GradientPanel;
    panel->setObjectName(QStringLiteral("mainTab"));
    TabGrid grid(panel, true, true);
    auto help = [](const QString& row) { return Help::button(tabTitle, row); };

    // Row 0: authentication and access key.
    auto* verify = new QPushButton(verifyCaption());
    verify->setObjectName(QStringLiteral("jbVerify"));
    {
        QPalette p = verify->palette();
        p.setColor(QPalette::ButtonText, QColor(0x21, 0x4D, 0x91));
        p.setColor(QPalette::Button, Gui::buttonBackground());
        verify->setPalette(p);
    }
    Gui::jbVerify = verify;
    QObject::connect(verify, &QPushButton::clicked, verify, [] {
        log()->fine(QStringLiteral("AK: "));
        Auth::start();
    });
    auto* accessKey = field(QStringLiteral("accessKey"), Core::accessKey.get(), 0, 150);
    secretField(accessKey, {Core::tagEcAK, QStringLiteral("AccessKey geändert: "),
                            QStringLiteral("Fehler beim Verschlüsseln des AccessKeys! Wenden Sie sich an die Entwickler!"),
                            QStringLiteral("UnEnEx: "), QStringLiteral("UnEnEx2: "), true, true, &Core::accessKey});
    grid.addRow(0, QStringLiteral("Access Key:"), help(QStringLiteral("Access Key:")), {verify, accessKey});

    // Row 1: mailbox service; the mail sources start as soon as its button exists.
    auto* mail = new QPushButton(Core::emailServiceText.get());
    mail->setObjectName(QStringLiteral("jbEmailService"));
    Gui::jbEmailService = mail;
    QObject::connect(mail, &QPushButton::clicked, mail, [] {
        if (!Core::authed.get()) {
            log()->warning(QStringLiteral("Noch nicht authentifiziert, Email Service nicht gestartet."));
            return;
        }
        MailSources::emailServiceLauncher(Core::emailService.get());
    });
    grid.addRow(1, QStringLiteral("E-Mail Auswertung:"), help(QStringLiteral("E-Mail Auswertung:")), {mail});
    startMailSources();

    // Row 2: serial evaluation (the window's serial start sets the caption again).
    auto* serial = pressButton(QStringLiteral("serialButton"), Core::portLineText.get(), serialPressed);
    Gui::jbPortLine = serial;
    grid.addRow(2, QStringLiteral("Serielle Auswertung:"), help(QStringLiteral("Serielle Auswertung:")), {serial});

    auto* cmdLine = pressButton(QStringLiteral("cmdLineButton"),
                                Core::cmdLineModus.get() == Core::CM_DME ? QStringLiteral("DME")
                                                                         : QStringLiteral("Strukturiert"),
                                cmdLinePressed);
    grid.addRow(3, QStringLiteral("Kommandozeile:"), help(QStringLiteral("Kommandozeile:")), {cmdLine});

    auto* keywords = ListEditors::openButton(CodeListKind::Keywords);
    auto* keyword = pressButton(QStringLiteral("keywordButton"),
                                Core::textAndType.get() ? QStringLiteral("Stichwort und Suchwert")
                                                        : QStringLiteral("nur Stichwort"),
                                keywordPressed);
    grid.addRow(4, QStringLiteral("Einsatzstichwörter:"), help(QStringLiteral("Einsatzstichwörter:")), {keywords, keyword});

    Gui::jbSAdress = ListEditors::openButton(CodeListKind::Addresses);
    auto* useAdress = toggle(QStringLiteral("Verwenden"), QStringLiteral("useAdress"), Core::useAdress,
        [] { return QStringLiteral("Adressen werden durchsucht und ggf. ersetzt."); },
        [] { return QStringLiteral("Adressen werden unbearbeitet weiter versandt."); });
    auto* concat = toggle(QStringLiteral("Anhängen"), QStringLiteral("concatAdr"), Core::concatAdress,
        [] { return QStringLiteral("Ersetzungen werden hinten angehangen"); },
        [] { return QStringLiteral("Ersetzungen werden da angehangen, wo sie gefunden wurden."); });
    grid.addRow(5, QStringLiteral("Adressenersatz:"), help(QStringLiteral("Adressenersatz:")),
                {Gui::jbSAdress, useAdress, concat});

    auto* city = field(QStringLiteral("city"), Core::city.get(), 20);
    textPair(city, Core::city, townText, QStringLiteral("Adressenergänzung: "));
    auto* useCity = toggle(QStringLiteral("Verwenden"), QStringLiteral("useCity"), Core::useCity,
        [] { return QStringLiteral("Adresse wird um folgendes ergänzt: ") + Core::city.get(); },
        [] { return QStringLiteral("Adresse wird nicht ergänzt."); });
    Gui::cbMailCity = useCity;
    grid.addRow(6, QStringLiteral("Adressenergänzung:"), help(QStringLiteral("Adressenergänzung:")), {city, useCity});

    auto* standard = field(QStringLiteral("StandardType"), Core::standardType.get(), 20, 120);
    textPair(standard, Core::standardType, nullptr, QStringLiteral("Standardstichwort: "));
    grid.addRow(7, QStringLiteral("Standardstichwort:"), help(QStringLiteral("Standardstichwort:")), {standard});

    const int mode = Core::transferMode.get();
    if (mode < 2 || mode > 4)
        Core::transferMode.set(1); // in memory only
    auto* transfer = pressButton(QStringLiteral("jbtransferMode"), transferCaption(mode), transferPressed);
    paintTransfer(transfer, mode);
    Gui::jbtransferMode = transfer;
    grid.addRow(8, QStringLiteral("Übertragung:"), help(QStringLiteral("Übertragung:")), {transfer});

    Gui::jbSFahrzeug = ListEditors::openButton(CodeListKind::Vehicles);
    grid.addRow(9, QStringLiteral("Fahrzeugsuchwörter:"), help(QStringLiteral("Fahrzeugsuchwörter:")), {Gui::jbSFahrzeug});
    Gui::jbSGruppe = ListEditors::openButton(CodeListKind::Groups);
    grid.addRow(10, QStringLiteral("Gruppensuchwörter:"), help(QStringLiteral("Gruppensuchwörter:")), {Gui::jbSGruppe});

    auto* search = pressButton(QStringLiteral("jbSearchModus"),
                               Core::suchModus.get() == Core::SM_ALLOVER ? QStringLiteral("Ganze Nachricht")
                                                                         : QStringLiteral("Nachrichtenteil"),
                               searchModePressed);
    Gui::jbSearchModus = search;
    grid.addRow(11, QStringLiteral("Grp&Fhzg Suchmodus:"), help(QStringLiteral("Grp&Fhzg Suchmodus:")), {search});

    auto* supplement = pressButton(QStringLiteral("additionalGV"),
                                   Core::additionalGV.get() ? QStringLiteral("Ergänzen") : QStringLiteral("Ersatzweise"),
                                   supplementPressed);
    grid.addRow(12, QStringLiteral("Grp&Fhzg ergänzen:"), help(QStringLiteral("Grp&Fhzg ergänzen:")), {supplement});

    // Row 13: the proxy. The HTTPS client reads these settings at every request.
    auto* proxyHost = field(QStringLiteral("proxy"), Core::proxy.get(), 20);
    textPair(proxyHost, Core::proxy, trimmed, QString());
    auto* proxyPort = field(QStringLiteral("proxyPort"), Core::proxyPort.get(), 4);
    textPair(proxyPort, Core::proxyPort, trimmed, QString());
    auto* useProxy = toggle(QStringLiteral("Verwenden"), QStringLiteral("useProxy"), Core::useProxy,
        [] { return QStringLiteral("Proxyserver verwenden: ") + Core::proxy.get() + QStringLiteral(" :") + Core::proxyPort.get(); },
        [] { return QStringLiteral("Proxy wird nicht mehr verwendet ."); });
    if (Core::useProxy.get())
        log()->info(QStringLiteral("Proxyserver verwenden: ") + Core::proxy.get() + QStringLiteral(" :") + Core::proxyPort.get());
    grid.addRow(13, QStringLiteral("Proxy:"), help(QStringLiteral("Proxy:")), {proxyHost, proxyPort, useProxy});
    grid.finish();
    return panel;
}

void MainTab::enableFunctions()
{
    const int level = Core::level.get();
    const bool detail = level >= 3;
    for (QWidget* w : std::initializer_list<QWidget*>{Gui::jbSFahrzeug, Gui::jbSGruppe, Gui::jbSAdress,
                                                      Gui::jbSearchModus, Gui::cbMailCity})
        if (w)
            w->setEnabled(detail);
    if (!Gui::jbtransferMode)
        return;
    if (detail && Gui::jbtransferMode->text() == QStringLiteral("Tonruf")) {
        // Back from a tone-alarm level: show the mode again instead of a caption that no longer holds.
        Gui::jbtransferMode->setText(transferCaption(Core::transferMode.get()));
        paintTransfer(Gui::jbtransferMode, Core::transferMode.get());
    }
    if (detail) {
        Gui::jbtransferMode->setEnabled(true);
    } else if (level < 2) {
        Gui::jbtransferMode->setEnabled(false);
        Gui::jbtransferMode->setText(QStringLiteral("Tonruf"));
        Core::transferMode.set(1); // in memory only
    }
}
