#pragma once
// One configuration field bound to its preference key and the default its getter reads with.
// Fields are read by every thread and written by the window, the authentication and the
// mailbox thread: scalars are atomics, texts are guarded and handed out as copies.
//
// Every field registers itself in SettingsTable when it is made, so start-up, the tests' reset
// and the window all walk the same table: a field cannot exist without being in it.
#include "base/SharedText.h"
#include "prefs/Preferences.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace SettingStore {
// The program's preferences node once start-up has opened it; null before (load/store are then
// no-ops on the store and only touch the field).
Preferences* node();
void setNode(Preferences* node);
}

enum class SettingType { Bool, Int, Text };

// When start-up reads a key into its field.
enum class SettingRead {
    AtStart,             // with the bulk of the settings, before the first or later start
    AfterCommandLine,    // only once the command line is handled, so a command-line alarm sees the initial value
    WithSecondSeparator, // after the command line, and only when secondSeparator is on
    OwnStep,             // by the start-up step that needs it (firstStart, agVersion, additionalGV)
    Encrypted,           // decrypted at a later start; stored encrypted at the first start
    ByWindow,            // never by start-up: the window reads it when it needs it
};

class SettingBase {
public:
    virtual ~SettingBase();
    SettingBase(const SettingBase&) = delete;
    SettingBase& operator=(const SettingBase&) = delete;

    const char* key() const { return m_key; }
    QString keyText() const { return QString::fromLatin1(m_key); }
    SettingType type() const { return m_type; }
    SettingRead readAt() const { return m_readAt; }
    // Credentials: their clear value is only handed out by the typed get().
    virtual bool isSecret() const { return false; }

    // The field now, what an absent key reads as, and what the field holds before start-up
    // (an invalid QVariant: unset). A secret's value() is always invalid.
    virtual QVariant value() const = 0;
    virtual QVariant defaultVariant() const = 0;
    virtual QVariant initialVariant() const = 0;

    // Reads the key into the field with the table's default (nothing for secrets, which
    // start-up decrypts).
    virtual void loadFromStore() = 0;
    virtual void resetToInitial() = 0;
    virtual void resetToDefault() = 0;

protected:
    SettingBase(const char* key, SettingType type, SettingRead readAt);
    // Tells the listeners of SettingsTable; called after the field changed, with no lock held.
    void changed() const;

private:
    const char* m_key;
    SettingType m_type;
    SettingRead m_readAt;
};

namespace SettingsTable {
// Every setting, in the order they were made (the order of their definitions in Core.cpp).
std::vector<SettingBase*> entries();
std::vector<SettingBase*> entries(SettingRead readAt);
SettingBase* find(const QString& key); // null when no setting has that key

void loadAll(SettingRead readAt); // loadFromStore() of every entry read at that step
void resetToInitial();            // every field as it is before start-up
void resetToDefaults();           // every field as an empty "settings.txt" gives it

// Called on the changing thread after a field took a new value, with no setting lock held.
// A listener must be quick and must not throw; SettingsBridge carries changes to the GUI thread.
using Listener = std::function<void(const SettingBase& setting)>;
int addListener(Listener listener); // returns the id for removeListener
void removeListener(int id);
}

template <class T>
class ScalarSetting final : public SettingBase {
public:
    ScalarSetting(const char* key, T def, T initial, SettingRead readAt = SettingRead::AtStart)
        : SettingBase(key, std::is_same_v<T, bool> ? SettingType::Bool : SettingType::Int, readAt),
          m_default(def), m_initial(initial), m_value(initial) {}
    ScalarSetting(const char* key, T def, SettingRead readAt = SettingRead::AtStart)
        : ScalarSetting(key, def, def, readAt) {}

    T get() const { return m_value.load(std::memory_order_acquire); }
    void set(T v)
    {
        if (assign(v))
            changed();
    }
    operator T() const { return get(); }
    T defaultValue() const { return m_default; }
    T initialValue() const { return m_initial; }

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
        bool isNew = false;
        {
            std::lock_guard lock(m_storeMutex);
            isNew = assign(v);
            if (auto* n = SettingStore::node())
                write(n, v);
        }
        if (isNew)
            changed();
    }

    QVariant value() const override { return QVariant::fromValue(get()); }
    QVariant defaultVariant() const override { return QVariant::fromValue(m_default); }
    QVariant initialVariant() const override { return QVariant::fromValue(m_initial); }
    void loadFromStore() override { load(); }
    void resetToInitial() override { set(m_initial); }
    void resetToDefault() override { set(m_default); }

private:
    bool assign(T v) { return m_value.exchange(v, std::memory_order_acq_rel) != v; }
    T read(Preferences* n) const
    {
        if constexpr (std::is_same_v<T, bool>)
            return n->getBoolean(keyText(), m_default);
        else
            return n->getInt(keyText(), m_default);
    }
    void write(Preferences* n, T v) const
    {
        if constexpr (std::is_same_v<T, bool>)
            n->putBoolean(keyText(), v);
        else
            n->putInt(keyText(), v);
    }

    const T m_default;
    const T m_initial;
    std::atomic<T> m_value;
    std::mutex m_storeMutex;
};

using BoolSetting = ScalarSetting<bool>;
using IntSetting = ScalarSetting<int>;

// The field of a text setting: the current text and the one it holds before start-up.
class TextField : public SettingBase {
public:
    QString get() const { return m_value.get(); }
    void set(const QString& v)
    {
        if (m_value.assign(v))
            changed();
    }
    operator QString() const { return get(); }
    QString initialValue() const { return m_initial; }
    void resetToInitial() override { set(m_initial); }

protected:
    TextField(const char* key, SettingRead readAt, const char* initial)
        : SettingBase(key, SettingType::Text, readAt), m_initial(initial ? QString::fromUtf8(initial) : QString()),
          m_value(m_initial) {}

    const QString m_initial;
    SharedText m_value;
};

class TextSetting final : public TextField {
public:
    // `def` is the getter's default; `initial` what the field holds before start-up reads it
    // (null = unset).
    TextSetting(const char* key, const char* def, const char* initial, SettingRead readAt = SettingRead::AtStart)
        : TextField(key, readAt, initial), m_default(QString::fromUtf8(def)) {}
    TextSetting(const char* key, const char* def, SettingRead readAt = SettingRead::AtStart)
        : TextSetting(key, def, def, readAt) {}

    QString defaultValue() const { return m_default; }

    QString load()
    {
        if (auto* n = SettingStore::node())
            set(n->get(keyText(), m_default));
        return get();
    }
    void store(const QString& v)
    {
        bool isNew = false;
        {
            std::lock_guard lock(m_storeMutex);
            isNew = m_value.assign(v);
            if (auto* n = SettingStore::node())
                n->put(keyText(), v);
        }
        if (isNew)
            changed();
    }

    QVariant value() const override { return nullable(get()); }
    QVariant defaultVariant() const override { return m_default; }
    QVariant initialVariant() const override { return nullable(m_initial); }
    void loadFromStore() override { load(); }
    void resetToDefault() override { set(m_default); }

private:
    static QVariant nullable(const QString& s) { return s.isNull() ? QVariant() : QVariant(s); }

    const QString m_default;
    std::mutex m_storeMutex;
};

// A credential: stored only encrypted under its key (an absent key reads as "df", never
// stored), held in the clear in memory. Start-up decrypts it at a later start and stores the
// encrypted placeholder at the first start (lists/Cryptography.h does the cipher work).
class SecretSetting final : public TextField {
public:
    static constexpr const char* neverStored = "df";

    // `initial`: the clear value until one is decrypted; `placeholder`: what the first start
    // stores encrypted.
    SecretSetting(const char* key, const char* initial, const char* placeholder)
        : TextField(key, SettingRead::Encrypted, initial), m_placeholder(QString::fromUtf8(placeholder)) {}

    QString placeholder() const { return m_placeholder; }

    // The stored (encrypted) text; "df" when there is none.
    QString storedCipher() const
    {
        auto* n = SettingStore::node();
        return n ? n->get(keyText(), QString::fromLatin1(neverStored)) : QString::fromLatin1(neverStored);
    }
    // Writes the encrypted text under the key; the clear field is left as it is.
    void storeCipher(const QString& cipher) const
    {
        if (auto* n = SettingStore::node())
            n->put(keyText(), cipher);
    }

    bool isSecret() const override { return true; }
    QVariant value() const override { return {}; }
    QVariant defaultVariant() const override { return QString::fromLatin1(neverStored); }
    QVariant initialVariant() const override { return m_initial; }
    void loadFromStore() override {}
    void resetToDefault() override { set(m_initial); } // "never stored" leaves the initial value

private:
    const QString m_placeholder;
};
