/*
 * Builds the e-mail settings panel row by row and writes edits straight back to the settings, with
 * no separate save step. build() fills a control from its setting and then attaches the handler
 * that stores a new value, often with a line for the log or Core::ereignis. Plain texts go through
 * plainPair, the port through portCommitted because it must parse as a number, and user and
 * password through secretField. The handlers share no state of their own; they meet only in the
 * settings of Mail and Core.
 */
#include "tabs/EmailTab.h"

#include "tabs/TabKit.h"

#include "editors/ListEditors.h"
#include "help/Help.h"
#include "widgets/TabGrid.h"

#include "base/Core.h"
#include "log/Logger.h"
#include "text/TextKit.h"

#include <QPushButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

using namespace TabKit;
using Mail = EmailReceiveSettings;

namespace {

// Half of the key for Help::button, which compares tab title and row heading exactly, so the
// blanks at both ends must stay. The interface tab also has a row "Auswertungsart:", and only the
// title tells the two apart.
const QString tabTitle = QStringLiteral(" E-Mailauswertung ");

// A pair storing the text as typed; the focus loss reports the event line unless `lostLogs`.
void plainPair(QLineEdit* f, TextSetting& setting, const QString& prefix, bool lostLogs = false)
{
    // The handler runs long after this call has returned, so it keeps a pointer to the setting,
    // which must therefore outlive the field. The callers pass static settings of Mail.
    TextSetting* s = &setting;
    onCommit(f, [f, s, prefix, lostLogs](bool enter) {
        const QString value = f->text();
        s->store(value);
        // With lostLogs set, both ways of committing end in the log and Core::ereignis is not
        // used. The value is already stored by then, so the line reports what the setting holds.
        if (enter || lostLogs)
            log()->info(prefix + value);
        else
            Core::ereignis(prefix + value);
    });
}

// Stores the port only if the text parses as an integer. "995" is stored as 995; "995a" or an
// empty field brings up the message and a warning in the log.
void portCommitted(QLineEdit* f, bool enter)
{
    const QString text = f->text();
    const auto port = TextKit::parseInt(text); // the whole text: no blanks, no range check
    if (!port) {
        message(QStringLiteral("Port muss eine Zahl sein!"));
        log()->warning(QStringLiteral("Port NFE input: ") + text + QStringLiteral(" e: For input string: \"") + text
                       + QLatin1Char('"'));
        // The setting keeps its previous port, while the field goes on showing the refused text.
        return;
    }
    Mail::mailPort.store(*port);
    const QString line = QStringLiteral("E Mail Port geändert: ") + QString::number(*port);
    if (enter)
        log()->info(line);
    else
        Core::ereignis(line);
}

// Makes one protocol button whose value is both the stored text and the end of its object name. It
// is checked only on an exact match with the setting, so an unknown type leaves all the buttons
// unchecked and build() has to choose one.
QRadioButton* storeTypeButton(QButtonGroup* group, const QString& caption, const QString& value)
{
    auto* b = new QRadioButton(caption);
    b->setObjectName(QStringLiteral("mailStoreType_") + value);
    b->setChecked(Mail::mailStoreType.get() == value);
    group->addButton(b);
    // clicked is emitted for user action and not by setChecked(), so preselecting a button while
    // the panel is built writes nothing to the setting.
    QObject::connect(b, &QRadioButton::clicked, b, [value] { Mail::mailStoreType.store(value); });
    return b;
}

} // namespace

// The position in this list determines the number that is stored: "Erfurt" has index 8 and is
// saved as 9. Inserting, removing or reordering entries would make saved numbers select a
// different layout, so a new one belongs at the end.
const QStringList EmailTab::layouts = {
    QStringLiteral("ILST1"), QStringLiteral("DME nur E.Nachricht"), QStringLiteral("DME ganze E-Mail"),
    QStringLiteral("Feste Zeilen"), QStringLiteral("DME E-Mailbetreff"), QStringLiteral("Eine Zeile"),
    QStringLiteral("Lux Tabelle"), QStringLiteral("Lux Zeile"), QStringLiteral("Erfurt"),
    QStringLiteral("DME Feste Zeile"), QStringLiteral("Karlsruhe"), QStringLiteral("ILST2"), QStringLiteral("Kahla"),
    QStringLiteral("Geldern"), QStringLiteral("LKROS"), QStringLiteral("Secur"), QStringLiteral("ILST3")};

// Returns the panel without a parent, so the caller has to take ownership of it. The row headings
// are given twice per row, once for display and once as the help key, and both must be changed
// together with the entry in Help.
QWidget* EmailTab::build()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("emailTab"));
    TabGrid grid(panel, false);
    auto help = [](const QString& row) { return Help::button(tabTitle, row); };

    auto* host = field(QStringLiteral("mailPop3Host"), Mail::mailHost.get(), 20, 120);
    plainPair(host, Mail::mailHost, QStringLiteral("E Mail Host geändert: "));
    auto* port = field(QStringLiteral("emailPort"), QString::number(Mail::mailPort.get()), 5, 50);
    // The port has its own handler instead of plainPair because its setting holds a number and the
    // text may be refused.
    onCommit(port, [port](bool enter) { portCommitted(port, enter); });
    grid.addRow(0, QStringLiteral("Server und Port:"), help(QStringLiteral("Server und Port:")), {host, port});

    // "imap" and "pop3s" exactly; every other text selects "pop3".
    auto* group = new QButtonGroup(panel);
    // Read once, so that the fallback below judges the same text for both comparisons.
    const QString type = Mail::mailStoreType.get();
    auto* pop3 = storeTypeButton(group, QStringLiteral("pop3"), QStringLiteral("pop3"));
    auto* pop3s = storeTypeButton(group, QStringLiteral("pop3s SSL"), QStringLiteral("pop3s"));
    auto* imap = storeTypeButton(group, QStringLiteral("imap"), QStringLiteral("imap"));
    // Only the display falls back to pop3. A setting such as "POP3" or an empty one stays as it is
    // until the user clicks a button.
    if (type != QLatin1String("imap") && type != QLatin1String("pop3s"))
        pop3->setChecked(true);
    grid.addRow(1, QStringLiteral("E-Mail Type:"), help(QStringLiteral("E-Mail Type:")), {pop3, pop3s, imap});

    auto* user = field(QStringLiteral("ECmailUser"), Mail::mailUser.get(), 20, 120);
    // User and password are handed over with a preferences tag and a text for failed encryption,
    // because they are not stored as typed like the host. Each also passes a pointer to its
    // setting, which must stay valid as long as the field.
    secretField(user, {Mail::tagMEcUser, QStringLiteral("E Mail User geändert: "),
                       QStringLiteral("Fehler beim Verschlüsseln des E-Mail Nutzers! Wenden Sie sich an die Entwickler!"),
                       QStringLiteral("UnEnEx4: "), QStringLiteral("UnEnEx3: "), false, false, &Mail::mailUser});
    grid.addRow(2, QStringLiteral("E-Mail User:"), help(QStringLiteral("E-Mail User:")), {user});

    auto* password = field(QStringLiteral("ECmailPassword"), Mail::mailPassword.get(), 20, 220);
    // The change text ends with a full stop and not with a colon as for the user, since it is a
    // complete sentence with no value to follow.
    secretField(password, {Mail::tagMEcPassword, QStringLiteral("E Mail Passwort geändert."),
                           QStringLiteral("Fehler beim Verschlüsseln des Passworts! Wenden Sie sich an die Entwickler!"),
                           QString(), QStringLiteral("UnEnEx5: "), false, false, &Mail::mailPassword});
    grid.addRow(3, QStringLiteral("E-Mail Passwort:"), help(QStringLiteral("E-Mail Passwort:")), {password});

    auto* title = field(QStringLiteral("einsatzTitle"), Mail::einsatzTitle.get(), 20);
    // The last argument sends the line to the log on focus loss too; the sender field below leaves
    // it out and reports that case as an event.
    plainPair(title, Mail::einsatzTitle, QStringLiteral("gesuchter E-Mail Betreff: "), true);
    // The text for the switched-on state is put together when the lambda is called, so it names
    // the subject stored at that moment, not the one from when the panel was built. Text still
    // being typed and not yet committed does not appear in it.
    auto* useTitle = toggle(QStringLiteral("Verwenden"), QStringLiteral("UseTitle"), Mail::useEinsatzTitle,
        [] { return QStringLiteral("Alarm wird nur ausgelöst wenn der E-Mail Betreff übereinstimmt mit: ") + Mail::einsatzTitle.get(); },
        [] { return QStringLiteral("Alarm wird auch ohne übereinstimmenden E-Mail Betreff ausgelöst"); });
    grid.addRow(4, QStringLiteral("E-Mail Betreff:"), help(QStringLiteral("E-Mail Betreff:")), {title, useTitle});

    auto* sender = field(QStringLiteral("alertSender"), Mail::alertSender.get(), 20);
    plainPair(sender, Mail::alertSender, QStringLiteral("gesuchter E-Mail Absender: "));
    auto* useSender = toggle(QStringLiteral("Verwenden"), QStringLiteral("userAlertSender"), Mail::useAlertSender,
        [] { return QStringLiteral("Alarm wird nur ausgelöst wenn der E-Mail Absender übereinstimmt mit: ") + Mail::alertSender.get(); },
        [] { return QStringLiteral("Alarm wird auch ohne übereinstimmenden E-Mail Absender ausgelöst"); });
    grid.addRow(5, QStringLiteral("E-Mail Absender:"), help(QStringLiteral("E-Mail Absender:")), {sender, useSender});

    auto* all = toggle(QStringLiteral("Aktiviert"), QStringLiteral("AllEmails"), Mail::allEmails,
        [] { return QStringLiteral("Alarm wird auch ohne übereinstimmenden E-Mail Betreff ausgelöst."); },
        [] { return QStringLiteral("Alarm wird nur ausgelöst wenn mindestens ein Suchwort gefunden wurde."); });
    grid.addRow(6, QStringLiteral("Alarm ohne Stichwort:"), help(QStringLiteral("Alarm ohne Stichwort:")), {all});

    auto* standard = toggle(QStringLiteral("Aktiviert"), QStringLiteral("emailStandardstichwort"), Mail::emStandardstichwort,
        [] { return QStringLiteral("Bei E-Mail Alarm wird immer das Standardstichwort verwendet"); },
        [] { return QStringLiteral("Bei E-Mail Alarm wird zuerst das gefundene Stichwort verwendet"); });
    grid.addRow(7, QStringLiteral("Nur Standardstichwort:"), help(QStringLiteral("Nur Standardstichwort:")), {standard});

    // The setting counts layouts from 1 and the combo box from 0, hence minus 1 on reading and
    // plus 1 on storing. Layout 1 is shown as index 0, "ILST1"; choosing index 2 stores 3. Both
    // shifts must stay in step.
    auto* layout = choice(QStringLiteral("emailModell"), layouts, Core::emailModell.get() - 1,
                          [](int index) { Core::emailModell.store(index + 1); });
    grid.addRow(8, QStringLiteral("Auswertungsart:"), help(QStringLiteral("Auswertungsart:")), {layout});

    grid.addRow(9, QStringLiteral("Auswertung:"), help(QStringLiteral("Auswertung:")),
                {ListEditors::openButton(CodeListKind::EmailWords)});

    // Row 10: the poll interval in minutes and seconds, one handler for both.
    const int delay = Core::emailDelay.get();
    // The setting is in milliseconds. 90500 gives 90500 / 60000 = 1 minute and (90500 % 60000) /
    // 1000 = 30 seconds; the remaining 500 ms are dropped from the display but stay in the setting
    // until a box is changed.
    const int minutes = delay / 60000;
    const int seconds = (delay % 60000) / 1000;
    log()->fine(QStringLiteral("EMailDelay min: ") + QString::number(minutes) + QStringLiteral(" sec: ")
                + QString::number(seconds));
    auto* min = new QSpinBox;
    auto* sec = new QSpinBox;
    // The signal's argument is ignored because it belongs to only one of the boxes; the interval
    // is always computed anew from both. 2 minutes and 30 seconds give 120000 + 30000 = 150000.
    auto changed = [min, sec](int) {
        const int value = min->value() * 60000 + sec->value() * 1000;
        Core::emailDelay.store(value);
        log()->fine(QStringLiteral("EM Delay spinner event: ") + QString::number(value));
        // The smallest step is one second, so a value below 1000 means that both boxes are at
        // zero. Zero is stored like any other value and only explained in the log.
        if (value < 1000)
            log()->info(QStringLiteral("E-Mail Abfrage ohne Pause eingestellt: das Postfach wird höchstens "
                                       "einmal pro Sekunde abgefragt."));
    };
    // Both tuples must have exactly the same element types, or the braced list does not compile as
    // a range.
    for (auto [box, name, value, max, step, width] :
         {std::tuple{min, "emailDelayMinutes", minutes, 180, 1, 60}, std::tuple{sec, "emailDelaySeconds", seconds, 60, 10, 30}}) {
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(QString::fromLatin1(name));
        // The range has to come before the value: a new QSpinBox ends at 99, so 120 minutes would
        // be cut to 99. An interval above 180 minutes is shown as 180, and the next change in
        // either box stores the sum with that shown value.
        box->setRange(0, max);
        box->setSingleStep(step);
        box->setValue(value);
        // While digits are being typed no valueChanged is sent, so typing 15 does not first store
        // an interval with 1.
        box->setKeyboardTracking(false);
        box->setFixedSize(width + 20, 20 + 4); // the editor's 60 x 20 (30 x 20) plus the arrows
        // Connected after setValue(), so filling the boxes neither stores the rounded interval nor
        // writes the log lines.
        QObject::connect(box, &QSpinBox::valueChanged, box, changed);
    }
    grid.addRow(10, QStringLiteral("manuelle Abfrage alle:"), help(QStringLiteral("manuelle Abfrage alle:")),
                {min, new QLabel(QStringLiteral("Minuten")), sec, new QLabel(QStringLiteral("Sekunden"))});

    auto* separator = field(QStringLiteral("Separator"), Mail::einsatzSeparator.get(), 20, -1, false);
    plainPair(separator, Mail::einsatzSeparator, QStringLiteral("E-Mail Trennzeichen: "));
    // The switch and the separator text are separate settings, so switching it off keeps the text
    // for later use.
    auto* useSeparator = toggle(QStringLiteral("Verwenden"), QStringLiteral("UseSeparator"), Mail::useEinsatzSeparator,
        [] { return QStringLiteral("E-Mail Trennzeichen verwenden aktiviert."); },
        [] { return QStringLiteral("E-Mail Trennzeichen verwenden deaktiviert."); });
    grid.addRow(12, QStringLiteral("Trennzeichen:"), help(QStringLiteral("Trennzeichen:")), {separator, useSeparator});
    grid.finish();
    return panel;
}
