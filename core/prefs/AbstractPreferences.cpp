/*
 * Takes a node's lock around the calls into the derived class's storage functions and walks the
 * tree for path lookups and flushes. The locks are recursive because a storage function may call
 * flush() on the node it is already running for, as FilePreferences does on put. A lookup takes
 * one node's lock at a time, while a flush holds the locks from its starting node down to the node
 * being written.
 */
#include "prefs/AbstractPreferences.h"

AbstractPreferences::AbstractPreferences(AbstractPreferences* parent, QString name)
    : m_parent(parent), m_name(std::move(name))
{
}

QString AbstractPreferences::get(const QString& key, const QString& def)
{
    std::lock_guard guard(m_lock);
    const auto v = getSpi(key);
    return v ? *v : def;
}

void AbstractPreferences::put(const QString& key, const QString& value)
{
    std::lock_guard guard(m_lock);
    putSpi(key, value);
}

void AbstractPreferences::remove(const QString& key)
{
    std::lock_guard guard(m_lock);
    removeSpi(key);
}

QStringList AbstractPreferences::keys()
{
    std::lock_guard guard(m_lock);
    return keysSpi();
}

QStringList AbstractPreferences::childrenNames()
{
    std::lock_guard guard(m_lock);
    return childrenNamesSpi();
}

AbstractPreferences* AbstractPreferences::node(const QString& path)
{
    AbstractPreferences* at = this;
    if (path.startsWith(QLatin1Char('/'))) {
        while (at->m_parent)
            at = at->m_parent;
    }
    // Empty parts are skipped: "/a//b/" leads to b below a, and "/" to the root itself.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // The guard stays on the node it locked although `at` moves to the child before it is
        // released.
        std::lock_guard guard(at->m_lock);
        at = at->childSpi(part);
    }
    return at;
}

QString AbstractPreferences::absolutePath() const
{
    if (!m_parent)
        return QStringLiteral("/");
    const QString up = m_parent->absolutePath();
    return up == QLatin1String("/") ? up + m_name : up + QLatin1Char('/') + m_name;
}

void AbstractPreferences::flush()
{
    std::lock_guard guard(m_lock);
    flushSpi();
    flushChildren();
}

void AbstractPreferences::flushChildren()
{
    std::vector<AbstractPreferences*> kids;
    {
        std::lock_guard guard(m_lock);
        kids = cachedChildren();
    }
    for (AbstractPreferences* kid : kids) {
        std::lock_guard guard(kid->m_lock);
        kid->flushChildren();
        kid->flushSpi();
    }
}
