#pragma once
// The file-backed preferences store: one file, one root node, one lock for the file.
//
// The program's store is instance(): its file is named by the process-wide setting
// "net.velmor.FilePreferencesFactory.file" (setFileSetting; start-up sets "settings.txt"
// before first use), resolved to an absolute path once. Other instances (tests, tools) name
// their file directly.
#include "prefs/FilePreferences.h"
#include "prefs/PropertiesFormat.h"

#include <QString>

#include <memory>
#include <mutex>

class FilePreferencesFactory {
public:
    static constexpr const char* SYSTEM_PROPERTY_FILE = "net.velmor.FilePreferencesFactory.file";

    // The process-wide file-name setting; takes effect only before the store's first use.
    static void setFileSetting(const QString& fileName);
    static QString fileSetting();

    // The program's store, made on first use.
    static FilePreferencesFactory& instance();
    // The program's file: the setting, or "<home>/.fileprefs" when it is unset or empty.
    static QString getPreferencesFile();

    explicit FilePreferencesFactory(const QString& file);
    ~FilePreferencesFactory();
    FilePreferencesFactory(const FilePreferencesFactory&) = delete;
    FilePreferencesFactory& operator=(const FilePreferencesFactory&) = delete;

    FilePreferences* userRoot();
    FilePreferences* systemRoot() { return userRoot(); }
    const QString& preferencesFile() const { return m_file; }

    // What the file holds right now, for start-up: no file (a new station) is not the same
    // as a file that cannot be read (keep the station's lists, do not start afresh).
    enum class FileState { Absent, Readable, Unreadable };
    FileState fileState(QString* error = nullptr);

    // Used by the nodes, each call with fileLock() held. readTable returns false when the
    // file does not exist and throws PreferencesFailure when it cannot be read.
    std::mutex& fileLock() { return m_fileLock; }
    bool readTable(PropertiesFormat::Table* table);
    void writeTable(const PropertiesFormat::Table& table);

private:
    const QString m_file;
    std::mutex m_fileLock;
    std::mutex m_rootLock;
    std::unique_ptr<FilePreferences> m_root;
};
