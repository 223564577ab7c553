#pragma once
// What the settings tabs share: the controls as the tables describe them and the handler
// families (text-field pair, check-box toggle, spinner). Every control gets its state before a
// handler is connected, and handlers react only to the user's own actions.
#include "base/Setting.h"
#include "base/SharedText.h"

#include <QString>

#include <functional>

class Logger;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
#include <QStringList>
class QWidget;

namespace TabKit {

Logger* log();
QString boolText(bool value);

// A text field `columns` wide (or `width` pixels, keeping its preferred height), with the
// window's context menu when `menu` is set. `name` becomes its object name.
QLineEdit* field(const QString& name, const QString& text, int columns, int width = -1, bool menu = true);

// The text-field pair: `commit(enter)` runs on Enter (true) and when the field loses the focus
// (false), also without a change; a focus loss to the context menu is none. Focus gained selects
// the whole text.
void onCommit(QLineEdit* field, std::function<void(bool enter)> commit);
// Only the select-all on focus gained.
void selectOnFocus(QLineEdit* field);

// A spin box with the value set before `changed` is connected; typing alone changes nothing
// until the edit is confirmed.
QSpinBox* spinner(const QString& name, int value, int min, int max, int step, std::function<void(int)> changed);

// A check box bound to `setting`: a click stores the new state and logs the on or off line.
QCheckBox* toggle(const QString& caption, const QString& name, BoolSetting& setting, std::function<QString()> onLine,
                  std::function<QString()> offLine);

// The encrypted-field family: the access key and the mailbox credentials.
struct SecretField {
    const char* key;       // preference key of the encrypted value
    QString changeText;    // never carries the value
    QString errorText;     // message box when the encryption fails
    QString tagEnter;      // severe tag of the Enter path ("" : the failure goes to standard error)
    QString tagLost;       // severe tag of the focus-lost path
    bool trim;             // the access key is trimmed and written back into the field
    bool refuseBlanks;     // the access key holds no blank or control character at all
    SecretSetting* value;  // the configuration field
};
void secretField(QLineEdit* field, const SecretField& member);

// A drop-down list of `entries`, `index` selected (none when outside), `chosen` on the user's choice.
QComboBox* choice(const QString& name, const QStringList& entries, int index, std::function<void(int)> chosen);

// The open button of a chooser: caption and the "Edit" icon.
QPushButton* openButton(const QString& name, const QString& caption);

// A plain button with `pressed` on click.
QPushButton* button(const QString& name, const QString& caption, std::function<void()> pressed);

// The chooser of a port or printer: `names` in the selection dialog, the first one preselected.
// No names: the info line `none` and no dialog. Returns the chosen name, null when cancelled.
QString choose(const QStringList& names, const QString& none, const QString& label, const QString& title);

// An information box over the main window (titled "Meldung").
void message(const QString& text);

} // namespace TabKit
