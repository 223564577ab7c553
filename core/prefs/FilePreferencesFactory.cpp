/*
 * Settles where the preferences file is, hands out the root node, and reads and writes the whole
 * table for the nodes. The path is fixed when a store is constructed, and the first call of
 * instance() builds the program's store from the setting. Writing goes to a temporary file that
 * takes the old one's place only after everything was written. Read and write failures leave as
 * PreferencesFailure with the file name in front, and fileState() turns the read failures into a
 * value.
 */
#include "prefs/FilePreferencesFactory.h"

#include "log/Logger.h"
#include "prefs/PreferencesFailure.h"
#include "text/WholeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

Logger* log()
{
    static Logger* const l = Logger::getLogger(QStringLiteral("net.velmor.FilePreferencesFactory"));
    return l;
}

std::mutex g_settingMutex;
QString g_fileSetting;

} // namespace

void FilePreferencesFactory::setFileSetting(const QString& fileName)
{
    std::lock_guard guard(g_settingMutex);
    g_fileSetting = fileName;
}

QString FilePreferencesFactory::fileSetting()
{
    std::lock_guard guard(g_settingMutex);
    return g_fileSetting;
}

QString FilePreferencesFactory::getPreferencesFile()
{
    // Even this query creates the store, so a setting made afterwards no longer counts.
    return instance().preferencesFile();
}

FilePreferencesFactory& FilePreferencesFactory::instance()
{
    // Resolved once: a later change of the working directory does not move the file.
    static FilePreferencesFactory* const store = [] {
        QString name = fileSetting();
        if (name.isEmpty())
            name = QDir::homePath() + QDir::separator() + QStringLiteral(".fileprefs");
        auto* s = new FilePreferencesFactory(name); // lives until the process ends
        log()->finer(QStringLiteral("Preferences file is ") + s->preferencesFile());
        return s;
    }();
    return *store;
}

FilePreferencesFactory::FilePreferencesFactory(const QString& file)
    : m_file(QFileInfo(file).absoluteFilePath())
{
}

FilePreferencesFactory::~FilePreferencesFactory() = default;

FilePreferences* FilePreferencesFactory::userRoot()
{
    // The root's constructor reads the file and so takes m_fileLock inside m_rootLock; code
    // holding m_fileLock must not call userRoot().
    std::lock_guard guard(m_rootLock);
    if (!m_root) {
        log()->finer(QStringLiteral("Instantiating root preferences"));
        m_root = std::make_unique<FilePreferences>(this, nullptr, QString());
    }
    return m_root.get();
}

bool FilePreferencesFactory::readTable(PropertiesFormat::Table* table)
{
    if (!QFileInfo::exists(m_file))
        return false;
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        throw PreferencesFailure(m_file + QStringLiteral(": ") + f.errorString());
    const QByteArray bytes = f.readAll();
    // readAll() hands back what it got before an error, so without this check a half-read file
    // would pass for a short one and its missing keys would be lost at the next write.
    if (f.error() != QFileDevice::NoError)
        throw PreferencesFailure(m_file + QStringLiteral(": ") + f.errorString());
    QString error;
    if (!PropertiesFormat::parse(bytes, table, &error))
        throw PreferencesFailure(m_file + QStringLiteral(": ") + error);
    return true;
}

void FilePreferencesFactory::writeTable(const PropertiesFormat::Table& table)
{
    // Asked before commit() puts the new file in place, after which the answer would be yes in
    // either case. Only a new file gets its permissions here, and it gets them before the first
    // byte is written.
    const bool existed = QFileInfo::exists(m_file);
    QSaveFile f(m_file);
    // Unbuffered: with a write buffer, a write the disk takes only in part is noticed by no one
    // and commit() renames the cut file over the good one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw PreferencesFailure(m_file + QStringLiteral(": ") + f.errorString());
#ifndef _WIN32
    // A new file is the station's own: nobody else may read the credentials in it.
    if (!existed && ::fchmod(f.handle(), S_IRUSR | S_IWUSR) != 0) {
        f.cancelWriting();
        throw PreferencesFailure(m_file + QStringLiteral(": cannot restrict the permissions"));
    }
#else
    if (!existed)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    const QByteArray bytes = PropertiesFormat::write(table, QStringLiteral("FilePreferences"),
                                                     QDateTime::currentDateTime(), PropertiesFormat::lineSeparator());
    if (!writeWhole(f, bytes) || f.error() != QFileDevice::NoError) {
        // Read before cancelWriting(), which sets an error text of its own.
        const QString why = f.errorString();
        f.cancelWriting();
        throw PreferencesFailure(m_file + QStringLiteral(": ") + why);
    }
    if (!f.commit())
        throw PreferencesFailure(m_file + QStringLiteral(": ") + f.errorString());
}

FilePreferencesFactory::FileState FilePreferencesFactory::fileState(QString* error)
{
    // Takes the lock itself, so a caller already holding fileLock() would deadlock. A malformed
    // escape in the file counts as Unreadable too, since the whole file is parsed.
    std::lock_guard guard(m_fileLock);
    try {
        PropertiesFormat::Table table;
        return readTable(&table) ? FileState::Readable : FileState::Absent;
    } catch (const PreferencesFailure& e) {
        if (error)
            *error = e.message();
        return FileState::Unreadable;
    }
}
