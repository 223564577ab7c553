#pragma once
// Carries every change of a setting to the GUI thread, queued, as the signal changed(key): the
// authentication and the mailbox thread change settings that window controls show, and no
// widget may be touched off the GUI thread.
//
// How a window control follows a setting: set the control from the field when it is built,
// then connect to changed() with the control as context (so the connection ends with it) and
// read the field afresh in the slot; the key names which setting changed:
//
//   connect(SettingsBridge::instance(), &SettingsBridge::changed, button, [button](const QString& key) {
//       if (key == QLatin1String(Core::tagEmailServiceText))
//           button->setText(Core::emailServiceText.get());
//   });
//
// A control that stores a setting itself gets the signal too, one event-loop turn later; the
// field then already holds what the control shows, so setting the control again changes
// nothing (use QSignalBlocker where a control would otherwise fire its own handler). Changes
// made while no bridge exists are not replayed: build the controls from the fields.
#include <QObject>
#include <QString>

class SettingsBridge : public QObject {
    Q_OBJECT
public:
    // The one bridge, made on the first call. Call it first on the GUI thread once the
    // application object exists: the bridge lives in the application's thread and delivers there.
    static SettingsBridge* instance();

Q_SIGNALS:
    // Emitted on the bridge's thread for every change, in the order of the changes.
    void changed(const QString& key);

private:
    SettingsBridge();
    ~SettingsBridge() override;
    int m_listener = 0;
};
