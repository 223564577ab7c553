#include "base/SettingsBridge.h"

#include "base/Setting.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

SettingsBridge* SettingsBridge::instance()
{
    // Never destroyed: changes may still arrive from other threads while the process ends.
    static SettingsBridge* const bridge = new SettingsBridge;
    return bridge;
}

SettingsBridge::SettingsBridge()
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    m_listener = SettingsTable::addListener([this](const SettingBase& setting) {
        const QString key = setting.keyText();
        // Always queued, also from the GUI thread itself, so a handler that stores a setting is
        // never re-entered from inside its own store().
        QMetaObject::invokeMethod(this, [this, key] { Q_EMIT changed(key); }, Qt::QueuedConnection);
    });
}

SettingsBridge::~SettingsBridge()
{
    SettingsTable::removeListener(m_listener);
}
