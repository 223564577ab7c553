/*
 * Keeps a node's keys in memory and mirrors them to a file shared by all nodes of one store. The
 * constructor loads the node's lines, reads are served from memory, and put and remove change the
 * memory first and then call flush(), which leads to flushSpi. There the file is read, this node's
 * lines are swapped for those in memory and the whole is written back. If loading failed,
 * m_removedBeforeLoad collects removals until flushSpi can catch up.
 */
#include "prefs/FilePreferences.h"

#include "log/Logger.h"
#include "prefs/FilePreferencesFactory.h"
#include "prefs/PreferencesFailure.h"

namespace {
Logger* log()
{
    static Logger* const l = Logger::getLogger(QStringLiteral("net.velmor.FilePreferences"));
    return l;
}

QString prefixFor(const FilePreferences* parent, const QString& name)
{
    // The root has no prefix; its child "net" gets "net." and that node's child "velmor" gets
    // "net.velmor.".
    return parent ? parent->prefix() + name + QLatin1Char('.') : QString();
}
} // namespace

FilePreferences::FilePreferences(FilePreferencesFactory* store, FilePreferences* parent, const QString& name)
    : AbstractPreferences(parent, name), m_store(store), m_prefix(prefixFor(parent, name))
{
    log()->finest(QStringLiteral("Instantiating node ") + name);
    try {
        // A missing file also returns normally and leaves m_loaded true, as there are no keys to
        // miss.
        syncSpi();
    } catch (const PreferencesFailure& e) {
        m_loaded = false;
        log()->log(Level::Severe, QStringLiteral("Unable to sync on creation of node ") + name, e.message());
    }
}

bool FilePreferences::loadFailed()
{
    std::lock_guard guard(lock());
    return !m_loaded;
}

bool FilePreferences::belongs(const QString& fileKey) const
{
    // With the prefix "net.velmor.", "net.velmor.port" belongs here but "net.velmor.ui.port" does
    // not: its rest "ui.port" still has a dot and falls to the child node ui.
    return fileKey.startsWith(m_prefix) && !QStringView(fileKey).mid(m_prefix.size()).contains(QLatin1Char('.'));
}

std::optional<QString> FilePreferences::getSpi(const QString& key)
{
    const auto it = m_root.find(key);
    if (it == m_root.end())
        return std::nullopt;
    return it->second;
}

void FilePreferences::putSpi(const QString& key, const QString& value)
{
    m_root[key] = value;
    m_removedBeforeLoad.remove(key);
    try {
        // A failed flush does not undo the change: the value stays in memory and the next flush
        // tries it again.
        flush();
    } catch (const PreferencesFailure& e) {
        log()->log(Level::Severe, QStringLiteral("Unable to flush after putting ") + key, e.message());
    }
}

void FilePreferences::removeSpi(const QString& key)
{
    m_root.erase(key);
    // Without this note the later load would find the key still in the file and bring it back.
    if (!m_loaded)
        m_removedBeforeLoad.insert(key);
    try {
        flush();
    } catch (const PreferencesFailure& e) {
        log()->log(Level::Severe, QStringLiteral("Unable to flush after removing ") + key, e.message());
    }
}

QStringList FilePreferences::keysSpi()
{
    QStringList out;
    for (const auto& entry : m_root)
        out << entry.first;
    return out;
}

QStringList FilePreferences::childrenNamesSpi()
{
    QStringList out;
    for (const auto& entry : m_children)
        out << entry.first;
    return out;
}

AbstractPreferences* FilePreferences::childSpi(const QString& name)
{
    auto& slot = m_children[name];
    if (!slot)
        slot = std::make_unique<FilePreferences>(m_store, this, name);
    // Slots are not erased, so the pointer stays valid as long as this node lives.
    return slot.get();
}

std::vector<AbstractPreferences*> FilePreferences::cachedChildren()
{
    std::vector<AbstractPreferences*> out;
    for (const auto& entry : m_children)
        out.push_back(entry.second.get());
    return out;
}

void FilePreferences::syncSpi()
{
    std::lock_guard fileGuard(m_store->fileLock());
    PropertiesFormat::Table table;
    if (!m_store->readTable(&table))
        return;
    for (const auto& [fileKey, value] : table) {
        if (belongs(fileKey))
            m_root[fileKey.mid(m_prefix.size())] = value;
    }
}

void FilePreferences::flushSpi()
{
    // Held from the read to the write, so that no other node's change lands in between and is
    // lost.
    std::lock_guard fileGuard(m_store->fileLock());
    PropertiesFormat::Table table;
    const bool exists = m_store->readTable(&table); // throws: an unreadable file is left alone
    if (!m_loaded) {
        // The node missed the file's keys at creation; take them now so that writing the
        // node cannot drop the station's settings. What was put or removed since wins.
        for (const auto& [fileKey, value] : table) {
            if (!belongs(fileKey))
                continue;
            const QString key = fileKey.mid(m_prefix.size());
            if (!m_removedBeforeLoad.contains(key))
                m_root.try_emplace(key, value);
        }
        m_loaded = true;
        m_removedBeforeLoad.clear();
        if (exists)
            log()->info(QStringLiteral("Preferences file read again for node ") + name());
    }
    // Dropping the node's old lines first is what makes a removed key vanish from the file;
    // refilling alone would keep it.
    for (auto it = table.begin(); it != table.end();) {
        if (belongs(it->first))
            it = table.erase(it);
        else
            ++it;
    }
    for (const auto& [key, value] : m_root)
        table[m_prefix + key] = value;
    m_store->writeTable(table);
}
