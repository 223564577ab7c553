/*
 * Builds the settings panel for the serial interface and supplies the actions behind its two
 * buttons, the port scan and the manual alarm. As on the e-mail tab, controls are filled from
 * Core's settings and their handlers store changes directly. Text fields go through pair(), which
 * can refuse an invalid search pattern, while combo boxes, spinners and radio buttons store in
 * short lambdas. The manual alarm bypasses the settings and hands its text to AlertParser.
 */
#include "tabs/InterfaceTab.h"

#include "tabs/TabKit.h"

#include "editors/ListEditors.h"
#include "help/Help.h"
#include "widgets/Gui.h"
#include "widgets/TabGrid.h"

#include "serial/ReadSerialComm.h"

#include "alert/AlertParser.h"
#include "base/Core.h"
#include "log/Logger.h"
#include "text/TextKit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

using namespace TabKit;

namespace {

// Must equal the title in the help entries, blanks included, or Help::button and Help::webButton
// return null for the rows.
const QString tabTitle = QStringLiteral(" Schnittstelle ");

// A pair storing the text as typed; Enter logs, the focus loss reports the event line.
// `pattern` fields must hold a pattern the evaluator can compile; anything else is refused.
void pair(QLineEdit* f, TextSetting& setting, const QString& prefix, bool pattern)
{
    // A pointer for the handler that outlives this call; the setting has to live as long as the
    // field, as the static settings of Core do.
    TextSetting* s = &setting;
    onCommit(f, [f, s, prefix, pattern](bool enter) {
        const QString value = f->text();
        // The expression serves only as a check; what gets stored is the typed text. "(" is
        // refused for its missing bracket, "|" and " - " pass, and an empty text is a valid
        // pattern too and is stored.
        const QRegularExpression re(value);
        if (pattern && !re.isValid()) {
            log()->warning(prefix + QStringLiteral("ungültiges Suchmuster \"") + value + QStringLiteral("\": ")
                           + re.errorString() + QStringLiteral(", nicht gespeichert."));
            // The wording speaks of a separator because only the two separator fields pass pattern
            // = true.
            message(QStringLiteral("Das Trennzeichen \"") + value
                    + QStringLiteral("\" ist kein gültiges Suchmuster und wurde nicht gespeichert!"));
            // Leaves before the store, so the evaluator keeps the last valid pattern while the
            // field still shows the refused text.
            return;
        }
        s->store(value);
        if (enter)
            log()->info(prefix + value);
        else
            Core::ereignis(prefix + value);
    });
}

// Lets the user pick one of the ports found and puts it into the field. The choice goes straight
// to the preferences under the port's tag, without touching Core::comPort.
void scanPorts(QLineEdit* portField)
{
    const QString chosen = choose(ReadSerialComm::listPortsAsArray(), QStringLiteral("Keine Ports gefunden!"),
                                  QStringLiteral("Bitte den Port auswählen:"), QStringLiteral("Portauswahl"));
    // A null string is the sign for no choice, and neither the preferences nor the field are
    // changed then.
    if (chosen.isNull())
        return; // none, or cancelled
    // The running program takes the port when the field is confirmed.
    if (auto* node = Core::prefs())
        node->put(QString::fromLatin1(Core::tagComPort), chosen);
    // Done even if there is no preferences node; the choice is then kept only once the field
    // itself is committed.
    portField->setText(chosen);
}

// Evaluates the typed text as an alarm, whatever it contains, an empty text included. The event
// line is written first, so it stands ahead of anything the parser reports.
void manualAlarm(QLineEdit* text)
{
    Core::ereignis(QStringLiteral("Schnittelle SP: manueller Alarm wird ausgelöst."));
    // The parser is handed over with its ownership and must not be used here afterwards, which is
    // why the log line reads the field again.
    AlertParser::start(std::make_unique<AlertParser>(text->text()));
    log()->finest(QStringLiteral("SP Manueller Alarm an AlertParser gegangen: ") + text->text());
}

} // namespace

// The index itself is stored, counted from 0 and without the shift used for the e-mail layouts:
// "Quick" is saved as 9. The order must therefore stay as it is, with new formats added at the
// end.
const QStringList InterfaceTab::formats = {
    QStringLiteral("Berlin"), QStringLiteral("Wupper"), QStringLiteral("Braunschweig"), QStringLiteral("Montabaur"),
    QStringLiteral("Laatzen"), QStringLiteral("Mitte 2-Sep"), QStringLiteral("Berlin-NEU"), QStringLiteral("Berlin-3"),
    QStringLiteral("Mitte 1-Sep"), QStringLiteral("Quick"), QStringLiteral("Witt"), QStringLiteral("Gött"),
    QStringLiteral("HH")};

// Here the text is stored and not the index, so the order may change. The blanks belong to the
// separator: a saved "|" would not match " | ".
const QStringList InterfaceTab::messageSeparators = {QStringLiteral("<br>"), QStringLiteral(" | "),
                                                     QStringLiteral(" - "), QStringLiteral(" # ")};

// Returns a panel without a parent for the caller to own. The order of the rows follows the
// numbers given to addRow(), and finish() comes after the last of them.
QWidget* InterfaceTab::build()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("interfaceTab"));
    TabGrid grid(panel, false);
    auto help = [](const QString& row) { return Help::button(tabTitle, row); };

    // Row 0: device type.
    auto* group = new QButtonGroup(panel);
    QList<QWidget*> devices;
    const int deviceType = Core::deviceTyp.get();
    // The position in this array is the device number that gets stored, so the names must not be
    // reordered. The literals contain umlauts and are therefore read as UTF-8.
    const char* const names[] = {"Binäres Relais", "Swissphone BOSS", "Oelmann Pager", "Polarion Box"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(names[i]));
        b->setObjectName(QStringLiteral("deviceType_") + QString::number(i));
        group->addButton(b);
        b->setChecked(i == deviceType);
        // i is captured by value, as each button needs its own number after the loop has ended.
        QObject::connect(b, &QRadioButton::clicked, b, [i] { Core::deviceTyp.store(i); });
        devices << b;
    }
    // With a number such as 7 no button was checked above. The setting is kept and only reported;
    // the next click replaces it with a valid number.
    if (deviceType < 0 || deviceType > 3)
        log()->warning(QStringLiteral("DeviceTyp unbekannt: ") + QString::number(deviceType));
    grid.addRow(0, QStringLiteral("Auswertungsart:"), help(QStringLiteral("Auswertungsart:")), devices);

    // Row 1: the port and the port scan.
    auto* port = field(QStringLiteral("ComPort"), Core::comPort.get(), 10, 150);
    // A port name is no search pattern, so it is stored without the check.
    pair(port, Core::comPort, QStringLiteral("ComPort geändert: "), false);
    auto* scan = openButton(QStringLiteral("scanPorts"), QStringLiteral("Ports scannen"));
    // The scan button is the context object, so the connection ends with it; the port field it
    // fills lives in the same panel.
    QObject::connect(scan, &QPushButton::clicked, scan, [port] { scanPorts(port); });
    grid.addRow(1, QStringLiteral("Serieller Port:"), help(QStringLiteral("Serieller Port:")),
                {port, scan, Help::webButton(tabTitle, QStringLiteral("Serieller Port:"))});

    // Row 2: dispatch-centre format and its positions.
    auto* format = choice(QStringLiteral("dmeMode"), formats, Core::dmeMODE.get(),
                          [](int index) { Core::dmeMODE.store(index); });
    auto* pos1 = spinner(QStringLiteral("spPos1"), Core::spPos1.get(), 0, 20, 1, [](int v) {
        Core::spPos1.store(v);
        log()->fine(QStringLiteral("SP Position 1 jetzt: ") + QString::number(v));
    });
    // The second position may go down to -1, while the first starts at 0.
    auto* pos2 = spinner(QStringLiteral("spPos2"), Core::spPos2.get(), -1, 20, 1, [](int v) {
        Core::spPos2.store(v);
        log()->fine(QStringLiteral("SP Position 2 jetzt: ") + QString::number(v));
    });
    grid.addRow(2, QStringLiteral("Adressensuchsystem:"), help(QStringLiteral("Adressensuchsystem:")),
                {format, pos1, pos2, new QLabel(QStringLiteral("Position 1 und 2:"))});

    // Row 3: label separator, part separator, message separator.
    auto* sep1 = field(QStringLiteral("SpSeparator1"), Core::spSeparator1.get(), 5, -1, false);
    // Both separator fields are checked as patterns, so a character with a special meaning must be
    // escaped to be taken literally: "\|" for a bar.
    pair(sep1, Core::spSeparator1, QStringLiteral("SP 1 Trennzeichen: "), true);
    auto* sep = field(QStringLiteral("SpSeparator"), Core::spSeparator.get(), 5, -1, false);
    pair(sep, Core::spSeparator, QStringLiteral("SP Trennzeichen: "), true);
    // The first entry equal to the setting; none equal: the first shows and the setting stays.
    const int sepIndex = std::max<int>(0, int(messageSeparators.indexOf(Core::msgSep.get())));
    auto* msgSep = choice(QStringLiteral("msgSep"), messageSeparators, sepIndex, [](int index) {
        // value() gives an empty text for an index outside the list instead of failing.
        const QString text = messageSeparators.value(index);
        Core::msgSep.set(text);
        log()->info(QStringLiteral("Einsatznachricht wird nun mit folgendem Zeichen getrennt: ") + text);
        Core::msgSep.store(text);
    });
    grid.addRow(3, QStringLiteral("Separatoren:"), help(QStringLiteral("Separatoren:")), {sep1, sep, msgSep});

    auto* useRic = toggle(QStringLiteral("Priorität"), QStringLiteral("useRic"), Core::useRic,
        [] { return QStringLiteral("RIC Namen werden vorranging als Einsatzstichwort verwendet."); },
        [] { return QStringLiteral("RIC Namen werden nur als Einsatzstichwort verwendet, wenn ansonsten kein "
                                   "Einsatztstichwort gefunden wurde."); });
    auto* ricDom = toggle(QStringLiteral("Fahrzeug/Gruppe definitiv"), QStringLiteral("ricDom"), Core::ricDom,
        [] { return QStringLiteral("Falls RIC bereits Fahrzeuge und oder oder Gruppen hinterlegt sind, so werden "
                                   "diese nicht durch Einsatzstichwörter ergänzt"); },
        [] { return QStringLiteral("Die ggf den RIC hinterlegten Fahrzeuge und Gruppen werden durch die "
                                   "Einsatzstichwörter ergänzt."); });
    grid.addRow(4, QStringLiteral("RIC Liste:"), help(QStringLiteral("RIC Liste:")),
                {ListEditors::openButton(CodeListKind::Ric), useRic, ricDom});

    auto* prio = toggle(QStringLiteral("Priorität"), QStringLiteral("priotyoe"), Core::prioType,
        [] { return QStringLiteral("Falls möglich wird das übertragene Stichwort übernommen."); },
        [] { return QStringLiteral("Übertragene Stichwort wird nur noch verwendet, wenn kein anderes gefunden wurde.."); });
    grid.addRow(5, QStringLiteral("Übermitteltes Stichwort:"), help(QStringLiteral("Übermitteltes Stichwort:")), {prio});

    // Row 6: the test alarm, evaluated as a text from the serial port.
    auto* test = field(QStringLiteral("testText"), QString(), 20, 150);
    selectOnFocus(test);
    auto* fire = button(QStringLiteral("manualAlarm"), QStringLiteral("Alarm auslösen"), [test] { manualAlarm(test); });
    grid.addRow(6, QStringLiteral("Manueller Alarm:"), help(QStringLiteral("Manueller Alarm:")), {test, fire});
    grid.finish();
    return panel;
}
