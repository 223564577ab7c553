/*
 * Opens a log file under the first free unit number and writes each record to it as UTF-8. The
 * search takes the lock on a unit's ".lck" file before it touches the log file, so a log another
 * instance holds is not truncated. Writing, flushing and closing share one mutex around the file;
 * records published after the close are dropped silently.
 */
#include "log/FileLogHandler.h"

#include "log/LogFileFormatter.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// EACCES and EPERM become Permission, for which LogSetup shows a different message; other error
// numbers become Io.
FileLogHandler::Failure failureFor(const QString& name, int error)
{
    FileLogHandler::Failure f;
    f.kind = (error == EACCES || error == EPERM) ? FileLogHandler::FailureKind::Permission
                                                 : FileLogHandler::FailureKind::Io;
    f.description = name + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')');
    return f;
}

// The caller owns the returned descriptor. A negative result means failure with errno in *error;
// on success *error is left untouched.
int openTruncated(const QString& name, int* error)
{
    const QByteArray native = QFile::encodeName(name);
#ifdef _WIN32
    const int fd = ::_open(native.constData(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
#else
    // A new file in place of the old one, not the old one emptied: ext4 writes a file emptied
    // by truncation back when it is closed, so the next start's truncation would wait for the
    // disk (a millisecond, under load many). An old file that cannot be removed is truncated.
    (void)::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
    if (fd < 0)
        *error = errno;
    return fd;
}

} // namespace

// Scans left to right and consumes both characters of a known placeholder, so "%%u" yields "%u"
// and not a percent sign with the unit. A "%" at the end or before another character is copied as
// it stands: "a%x%u" with unit 2 gives "a%x2".
QString FileLogHandler::fileNameFor(const QString& pattern, int unit, int generation)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar n = pattern.at(i + 1);
            if (n == QLatin1Char('u')) {
                out += QString::number(unit);
                ++i;
                continue;
            }
            if (n == QLatin1Char('g')) {
                out += QString::number(generation);
                ++i;
                continue;
            }
            if (n == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::shared_ptr<FileLogHandler> FileLogHandler::open(const QString& pattern, Failure* failure, int maxUnits)
{
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<FileLogHandler> h(new FileLogHandler());
    h->setLevel(Level::All);
    h->setFormatter(std::make_shared<LogFileFormatter>());
    for (int unit = 0; unit < maxUnits; ++unit) {
        const QString name = fileNameFor(pattern, unit, 0);
        const QString lockName = name + QStringLiteral(".lck");
        int error = 0;
        const auto got = h->m_lock.tryAcquire(lockName, &error);
        // Only a lock held elsewhere leads to the next unit; a failed attempt ends the search.
        if (got == InstanceLock::Result::InUse)
            continue;
        if (got == InstanceLock::Result::Failed) {
            if (failure)
                *failure = failureFor(lockName, error);
            return nullptr;
        }
        const int fd = openTruncated(name, &error);
        if (fd < 0) {
            h->m_lock.release();
            if (failure)
                *failure = failureFor(name, error);
            return nullptr;
        }
        // Once this succeeds, AutoCloseHandle makes m_file close fd. After a failure fd still
        // belongs to this function, hence the explicit close below.
        if (!h->m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
#ifdef _WIN32
            ::_close(fd);
#else
            ::close(fd);
#endif
            h->m_lock.release();
            if (failure)
                *failure = Failure{FailureKind::Io, name + QStringLiteral(" (") + h->m_file.errorString() + QLatin1Char(')')};
            return nullptr;
        }
        h->m_fileName = name;
        h->m_unit = unit;
        return h;
    }
    // Reached when every unit tried was in use. A pattern without "%u" names the same file each
    // time, so a single held lock can lead here.
    if (failure)
        *failure = Failure{FailureKind::Io, QStringLiteral("Couldn't get lock for ") + pattern};
    return nullptr;
}

FileLogHandler::~FileLogHandler()
{
    close();
}

void FileLogHandler::publish(const LogRecord& record)
{
    if (!isLoggable(record))
        return;
    try {
        auto f = formatter();
        if (!f)
            f = formatterOr(std::make_shared<LogFileFormatter>());
        // Formatting happens before the mutex is taken, so it does not hold up other threads'
        // writes.
        const QByteArray bytes = f->format(record).toUtf8();
        std::lock_guard lock(m_mutex);
        if (!m_file.isOpen())
            return;
        if (m_file.write(bytes) != bytes.size() || !m_file.flush())
            reportError(m_fileName + QStringLiteral(": ") + m_file.errorString(), WriteFailure);
    } catch (...) {
        reportError(QStringLiteral("log file line not formatted"), FormatFailure);
    }
}

void FileLogHandler::flush()
{
    std::lock_guard lock(m_mutex);
    if (m_file.isOpen())
        m_file.flush();
}

void FileLogHandler::close()
{
    // The file is closed before the lock is released; otherwise another instance could truncate it
    // while it is still open here. A repeated call is harmless, as happens when the destructor
    // follows an explicit close().
    std::lock_guard lock(m_mutex);
    if (m_file.isOpen())
        m_file.close();
    m_lock.release();
}
