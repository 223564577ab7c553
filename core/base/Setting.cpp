/*
 * Keeps one process-wide table of settings and change listeners behind a single mutex. Settings
 * enter it in the base constructor and leave it in the base destructor. Walks over the settings
 * use a copy of the pointer list and hold no lock, because loading or resetting a field can reach
 * changed(), which takes the same non-recursive mutex. The table does not own the settings, so
 * each must outlive any walk that may touch it.
 */
#include "base/Setting.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Made on first use, so it exists before the first setting registers, whatever the order in
// which the program's statics are made.
struct Table {
    std::mutex mutex;
    std::vector<SettingBase*> entries;
    using Listeners = std::vector<std::pair<int, SettingsTable::Listener>>;
    // The published list is never altered, only replaced, so a reader can go through its snapshot
    // unlocked.
    std::shared_ptr<const Listeners> listeners = std::make_shared<const Listeners>();
    int nextId = 1;

    static Table& get()
    {
        static Table table;
        return table;
    }
};

} // namespace

SettingBase::SettingBase(const char* key, SettingType type, SettingRead readAt)
    : m_key(key), m_type(type), m_readAt(readAt)
{
    Table& t = Table::get();
    std::lock_guard lock(t.mutex);
    // Only the address is kept here: the derived part is not built yet, so its virtual methods
    // cannot be used.
    t.entries.push_back(this);
}

SettingBase::~SettingBase()
{
    Table& t = Table::get();
    std::lock_guard lock(t.mutex);
    std::erase(t.entries, this);
}

void SettingBase::changed() const
{
    std::shared_ptr<const Table::Listeners> listeners;
    {
        Table& t = Table::get();
        std::lock_guard lock(t.mutex);
        // The snapshot lets a listener add or remove listeners without a deadlock. One removed
        // during this round may still be called.
        listeners = t.listeners;
    }
    for (const auto& [id, listener] : *listeners) {
        try {
            listener(*this);
        } catch (...) {
            // A listener's failure must not undo or block the change itself.
        }
    }
}

std::vector<SettingBase*> SettingsTable::entries()
{
    Table& t = Table::get();
    std::lock_guard lock(t.mutex);
    return t.entries;
}

std::vector<SettingBase*> SettingsTable::entries(SettingRead readAt)
{
    std::vector<SettingBase*> out = entries();
    std::erase_if(out, [readAt](const SettingBase* s) { return s->readAt() != readAt; });
    return out;
}

SettingBase* SettingsTable::find(const QString& key)
{
    // Should two settings share a key, the one registered first is returned.
    for (SettingBase* s : entries()) {
        if (key == QLatin1String(s->key()))
            return s;
    }
    return nullptr;
}

void SettingsTable::loadAll(SettingRead readAt)
{
    for (SettingBase* s : entries(readAt))
        s->loadFromStore();
}

void SettingsTable::resetToInitial()
{
    for (SettingBase* s : entries())
        s->resetToInitial();
}

void SettingsTable::resetToDefaults()
{
    for (SettingBase* s : entries())
        s->resetToDefault();
}

int SettingsTable::addListener(Listener listener)
{
    Table& t = Table::get();
    std::lock_guard lock(t.mutex);
    auto next = std::make_shared<Table::Listeners>(*t.listeners);
    // Ids count up from 1 and are not reused after a removal, so 0 can stand for no listener.
    const int id = t.nextId++;
    next->emplace_back(id, std::move(listener));
    t.listeners = std::move(next);
    return id;
}

void SettingsTable::removeListener(int id)
{
    Table& t = Table::get();
    std::lock_guard lock(t.mutex);
    auto next = std::make_shared<Table::Listeners>(*t.listeners);
    // An unknown id matches nothing and leaves the list's content as it was.
    std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
    t.listeners = std::move(next);
}
