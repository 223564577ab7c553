#pragma once
// The generic layer of a preferences node: name, parent, the node's lock, lookup of nodes by
// path (creating missing ones) and the flush of a node with its children. Every operation of
// the backing store (the *Spi functions) runs with the node's lock held; a parent's lock is
// always taken before a child's, and the store's own file lock after both.
#include "prefs/Preferences.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

class AbstractPreferences : public Preferences {
public:
    QString get(const QString& key, const QString& def) override;
    void put(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    QStringList keys() override;
    QStringList childrenNames();

    // "a/b" below this node, "/a/b" from the root; missing nodes on the way are made.
    AbstractPreferences* node(const QString& path);

    const QString& name() const { return m_name; }
    AbstractPreferences* parent() const { return m_parent; }
    QString absolutePath() const;

    // Writes this node through, then each child in memory (each after its own children).
    // Throws PreferencesFailure.
    void flush();

protected:
    AbstractPreferences(AbstractPreferences* parent, QString name);

    virtual std::optional<QString> getSpi(const QString& key) = 0;
    virtual void putSpi(const QString& key, const QString& value) = 0;
    virtual void removeSpi(const QString& key) = 0;
    virtual QStringList keysSpi() = 0;
    virtual QStringList childrenNamesSpi() = 0;
    virtual AbstractPreferences* childSpi(const QString& name) = 0;
    virtual std::vector<AbstractPreferences*> cachedChildren() = 0;
    virtual void flushSpi() = 0;

    std::recursive_mutex& lock() const { return m_lock; }

private:
    void flushChildren();

    AbstractPreferences* const m_parent;
    const QString m_name;
    mutable std::recursive_mutex m_lock;
};
