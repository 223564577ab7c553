#pragma once
// A node of the file-backed store. Its keys live in memory; every put and remove re-reads the
// whole file and writes it anew (through a temporary file and a rename), replacing this node's
// lines and keeping every other line. A key line belongs to a node when the key starts with
// the node's prefix ("net.velmor." for the node /net/velmor) and the rest has no ".".
//
// A file that exists but cannot be read is never written over: the node stays as it is, the
// failure is logged, and the first flush that reads the file again takes the node's keys from
// it (values put meanwhile win) before writing.
#include "prefs/AbstractPreferences.h"
#include "prefs/PropertiesFormat.h"

#include <QSet>

#include <map>
#include <memory>

class FilePreferencesFactory;

class FilePreferences : public AbstractPreferences {
public:
    FilePreferences(FilePreferencesFactory* store, FilePreferences* parent, const QString& name);

    // True while the node's keys could not be read from an existing file (at creation and at
    // every flush since): its getters then give defaults that may not be the station's values.
    bool loadFailed();

    // The node's key prefix in the file ("" for the root).
    const QString& prefix() const { return m_prefix; }

protected:
    std::optional<QString> getSpi(const QString& key) override;
    void putSpi(const QString& key, const QString& value) override;
    void removeSpi(const QString& key) override;
    QStringList keysSpi() override;
    QStringList childrenNamesSpi() override;
    AbstractPreferences* childSpi(const QString& name) override;
    std::vector<AbstractPreferences*> cachedChildren() override;
    void flushSpi() override;

private:
    void syncSpi();
    bool belongs(const QString& fileKey) const;

    FilePreferencesFactory* const m_store;
    const QString m_prefix;
    std::map<QString, QString> m_root;
    std::map<QString, std::unique_ptr<FilePreferences>> m_children;
    bool m_loaded = true;
    QSet<QString> m_removedBeforeLoad;
};
