#pragma once
// One configuration field bound to its preference key and the default its getter reads with.
// Fields are read by every thread and written by the window, the authentication and the
// mailbox thread: scalars are atomics, texts are guarded and handed out as copies.
#include "prefs/Preferences.h"

#include <QString>

#include <atomic>
#include <mutex>

namespace SettingStore {
// The program's preferences node once start-up has opened it; null before (load/store are then
// no-ops on the store and only touch the field).
Preferences* node();
void setNode(Preferences* node);
}

template <class T>
class ScalarSetting {
public:
    ScalarSetting(const char* key, T def, T initial)
        : m_key(key), m_default(def), m_value(initial) {}
    ScalarSetting(const char* key, T def)
        : ScalarSetting(key, def, def) {}

    T get() const { return m_value.load(std::memory_order_acquire); }
    void set(T v) { m_value.store(v, std::memory_order_release); }
    operator T() const { return get(); }
    const char* key() const { return m_key; }
    T defaultValue() const { return m_default; }

    // Reads the key with the table's default into the field (start-up).
    T load()
    {
        if (auto* n = SettingStore::node())
            set(read(n));
        return get();
    }
    // Sets the field and stores the key at once (handlers, authentication). Serialised, so
    // two threads storing the same key leave the field and the file with the same value.
    void store(T v)
    {
        std::lock_guard lock(m_storeMutex);
        set(v);
        if (auto* n = SettingStore::node())
            write(n, v);
    }

private:
    T read(Preferences* n) const
    {
        if constexpr (std::is_same_v<T, bool>)
            return n->getBoolean(QString::fromLatin1(m_key), m_default);
        else
            return n->getInt(QString::fromLatin1(m_key), m_default);
    }
    void write(Preferences* n, T v) const
    {
        if constexpr (std::is_same_v<T, bool>)
            n->putBoolean(QString::fromLatin1(m_key), v);
        else
            n->putInt(QString::fromLatin1(m_key), v);
    }

    const char* m_key;
    T m_default;
    std::atomic<T> m_value;
    std::mutex m_storeMutex;
};

using BoolSetting = ScalarSetting<bool>;
using IntSetting = ScalarSetting<int>;

class TextSetting {
public:
    // `def` is the getter's default; `initial` what the field holds before start-up reads it
    // (null = unset).
    TextSetting(const char* key, const char* def, const char* initial)
        : m_key(key), m_default(def), m_value(initial ? QString::fromUtf8(initial) : QString()) {}
    TextSetting(const char* key, const char* def)
        : TextSetting(key, def, def) {}

    QString get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(const QString& v)
    {
        std::lock_guard lock(m_mutex);
        m_value = v;
    }
    operator QString() const { return get(); }
    const char* key() const { return m_key; }
    QString defaultValue() const { return QString::fromUtf8(m_default); }

    QString load()
    {
        if (auto* n = SettingStore::node())
            set(n->get(QString::fromLatin1(m_key), defaultValue()));
        return get();
    }
    void store(const QString& v)
    {
        std::lock_guard lock(m_storeMutex);
        set(v);
        if (auto* n = SettingStore::node())
            n->put(QString::fromLatin1(m_key), v);
    }

private:
    const char* m_key;
    const char* m_default;
    mutable std::mutex m_mutex;
    std::mutex m_storeMutex;
    QString m_value;
};
