/*
 * Watches one mail folder and turns each finished file in it into an evaluated mail, then deletes
 * the file. start() puts run() on a thread, whose loop() opens a FolderWatch and blocks in its
 * next(); each name that comes back goes through readEntry(), which reads, parses and evaluates
 * the file in that order and unlinks it last. Alarms found on the way leave through startAlarm().
 * m_mutex covers what the threads share: the state, the stop request, the starter and the creation
 * and interruption of the watch. It is not held while a mail is worked on.
 */
#include "MaildirFileReader.h"

#include "FolderWatch.h"
#include "WatchEvaluator.h"

#include "alert/AlertParser.h"
#include "base/Core.h"
#include "log/ConsoleStream.h"
#include "log/Logger.h"
#include "mailparse/MailModels.h"
#include "message/MailPart.h"
#include "message/MailText.h"
#include "triage/MailTriage.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Alarm mails are small; a file far larger is not one and is not read into memory.
constexpr qint64 maxMailBytes = 64 * 1024 * 1024;

// The line end is joined to the text first, so both go out in a single writeLine call.
void printLine(FILE* stream, const QString& text)
{
    ConsoleStream::writeLine(stream, (text + QLatin1Char('\n')).toUtf8());
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed with its holder.
struct OpenFile {
    // -1 means nothing is open; 0 is a valid descriptor, hence the test for >= 0 in the
    // destructor.
    int fd = -1;
    OpenFile() = default;
    // A copy would close the same descriptor twice, the second time perhaps one that another
    // thread has just been given.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The file's bytes, read through a descriptor that refuses links and non-files; nullopt with
// `why` (and `gone` when it no longer exists). The descriptor stays open in `file`: while it
// is, the file's identity (device and inode) is its own and can be looked for under another name.
std::optional<QByteArray> readMailFile(const QString& name, OpenFile& file, struct stat& st, QString& why, bool& gone)
{
    const QByteArray path = QFile::encodeName(name);
    // O_NOFOLLOW makes the open fail with ELOOP when the name itself is a link. O_NONBLOCK keeps a
    // FIFO without a writer from blocking the watch thread here; the file type is only known after
    // fstat.
    file.fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int fd = file.fd;
    if (fd < 0) {
        // Copied at once, because the calls that build the message may change errno.
        const int e = errno;
        gone = e == ENOENT;
        why = e == ELOOP ? QStringLiteral("ist ein symbolischer Link, nicht gelesen") : systemError(e);
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    // Asks the open descriptor and not the name, so type, size and identity belong to the very
    // file that is read below, even if the name is given to another file meanwhile.
    if (::fstat(fd, &st) != 0) {
        why = systemError(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("ist keine Datei");
    } else if (st.st_size > maxMailBytes) {
        why = QStringLiteral("ist mit ") + QString::number(qint64(st.st_size)) + QStringLiteral(" Bytes zu groß");
    } else {
        QByteArray data;
        data.reserve(qsizetype(st.st_size));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal cut the read short before any data came; nothing is lost by trying again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = systemError(errno);
                break;
            }
            if (n == 0) {
                // Only the end of the file hands the data over, so a read that fails halfway
                // yields nullopt and never a truncated mail. An empty file yields an empty array,
                // not nullopt.
                bytes = std::move(data);
                break;
            }
            data.append(buffer, n);
            // The size from fstat is only a snapshot and the file may still grow. The limit is 64
            // * 1024 * 1024 = 67108864 bytes: exactly that many pass, one more ends the read.
            if (data.size() > maxMailBytes) {
                why = QStringLiteral("ist zu groß");
                break;
            }
        }
    }
    return bytes;
}

// The name under which the file `st` (held open by the caller) now stands in `folder`, other
// than `skip`; empty when it is not there.
QString findRenamed(const QString& folder, const struct stat& st, const QString& skip)
{
    QString found;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    // Compared as raw bytes, the form in which readdir delivers the names.
    const QByteArray skipName = QFile::encodeName(skip);
    while (const dirent* e = ::readdir(dir)) {
        if (skipName == e->d_name || !std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        struct stat now {};
        // Device and inode must both match, since inode numbers are unique only within one file
        // system. A link is compared as itself and not as its target, so a link to the mail is not
        // taken for the mail.
        if (::fstatat(::dirfd(dir), e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
            && now.st_ino == st.st_ino) {
            found = QFile::decodeName(e->d_name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

MaildirFileReader::MaildirFileReader(const QString& path)
    : mPath(path)
{
}

MaildirFileReader::~MaildirFileReader()
{
    // The thread works on this object's members, so it has to be joined before they are destroyed.
    stop();
}

void MaildirFileReader::start()
{
    std::lock_guard lock(m_mutex);
    // A thread that ended on its own stays joinable, so start() does nothing until stop() has
    // joined it; after that the watcher can be started again.
    if (m_thread.joinable())
        return;
    m_state = State::Starting;
    m_stopRequested = false;
    m_thread = std::thread([this] { run(); });
}

void MaildirFileReader::stop()
{
    {
        // The flag and the watch are handled under one lock, matching loop(): either loop() sees
        // the flag and creates no watch, or the watch exists already and is interrupted here.
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        if (m_watch)
            m_watch->interrupt();
    }
    // Joined outside the lock, because the ending thread needs m_mutex in setState(). A call from
    // the watch thread itself must not join, as it would wait for itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool MaildirFileReader::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Starting || m_state == State::Watching;
}

bool MaildirFileReader::waitUntilWatching(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Ended also stops the wait, so a folder that cannot be opened is reported without using up
    // the whole time-out.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return m_state == State::Watching || m_state == State::Ended; });
    return m_state == State::Watching;
}

void MaildirFileReader::setAlarmStarter(AlarmStarter starter)
{
    std::lock_guard lock(m_mutex);
    m_starter = std::move(starter);
}

void MaildirFileReader::setState(State s)
{
    {
        std::lock_guard lock(m_mutex);
        m_state = s;
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    m_changed.notify_all();
}

void MaildirFileReader::run()
{
    try {
        loop();
    } catch (const std::exception& e) {
        Core::logger()->warning(QStringLiteral("Filewatch: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Core::logger()->warning(QStringLiteral("Filewatch: unbekannter Fehler"));
    }
    // Reached on every way out of loop(), exceptions included; otherwise isRunning() would stay
    // true and waitUntilWatching() would sit out its time-out.
    setState(State::Ended);
}

void MaildirFileReader::loop()
{
    Logger* log = Core::logger();
    struct stat st {};
    if (::lstat(QFile::encodeName(mPath).constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            printLine(stderr, QStringLiteral("Path: ") + mPath + QStringLiteral(" is not a folder"));
            return;
        }
    } else {
        // A failed lstat is only printed; whether the folder can be watched is decided by open()
        // below.
        printLine(stderr, QStringLiteral("Path: ") + mPath + QStringLiteral(": ") + systemError(errno));
    }

    log->fine(QStringLiteral("Watching path: ") + mPath);
    FolderWatch* watch = nullptr;
    {
        // Pairs with stop(): a stop request made before this point ends the loop here, a later one
        // finds m_watch set.
        std::lock_guard lock(m_mutex);
        if (m_stopRequested)
            return;
        m_watch = FolderWatch::create();
        watch = m_watch.get();
    }
    QString error;
    if (!watch->open(mPath, error)) {
        log->warning(QStringLiteral("Filewatch: ") + error);
        return;
    }
    // Set only after open() succeeded, so a caller released by waitUntilWatching() can drop files
    // and rely on the watch being open.
    setState(State::Watching);

    for (;;) {
        QStringList names;
        bool overflowed = false;
        switch (watch->next(names, overflowed, error)) {
        case FolderWatch::Status::Interrupted:
            log->info(QStringLiteral("Filewatch: beendet."));
            return;
        case FolderWatch::Status::Failed:
            log->warning(QStringLiteral("Filewatch: ") + error);
            return;
        case FolderWatch::Status::Ended:
            log->warning(QStringLiteral("Filewatch: Ordner ") + mPath + QStringLiteral(" wird nicht mehr überwacht."));
            return;
        case FolderWatch::Status::Entries:
            break;
        }
        // Lost events do not end the watch; the names that did arrive are still read.
        if (overflowed)
            log->warning(QStringLiteral("Filewatch: Ereignisse verloren, neue Dateien in ") + mPath
                         + QStringLiteral(" wurden eventuell nicht ausgewertet."));
        for (const QString& name : std::as_const(names)) {
            // Caught for each name, so one mail that throws costs neither the rest of the batch
            // nor the watch.
            try {
                readEntry(name);
            } catch (const std::exception& e) {
                log->warning(QStringLiteral("Filewatch: ") + name + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
            } catch (...) {
                log->warning(QStringLiteral("Filewatch: ") + name + QStringLiteral(": unbekannter Fehler"));
            }
        }
    }
}

void MaildirFileReader::readEntry(const QString& name)
{
    Logger* log = Core::logger();
    printLine(stdout, QStringLiteral("New path created: ") + name);
    const QString file = QDir(mPath).filePath(name);

    struct stat st {};
    QString why;
    bool gone = false;
    // Lives until the end of the method. The open descriptor keeps the inode from being reused, on
    // which the identity checks after the evaluation depend.
    OpenFile open;
    const auto bytes = readMailFile(file, open, st, why, gone);
    if (!bytes) {
        if (gone)
            log->fine(QStringLiteral("Filewatch: ") + file + QStringLiteral(" ist nicht mehr vorhanden."));
        else
            log->warning(QStringLiteral("Filewatch: ") + file + QLatin1Char(' ') + why + QStringLiteral(", übersprungen."));
        return;
    }
    QString error;
    const auto mail = MailParsing::parseMessage(*bytes, error);
    if (!mail) {
        log->warning(QStringLiteral("Filewatch: ") + file + QStringLiteral(" ist keine E-Mail (") + error
                     + QStringLiteral("), übersprungen."));
        return;
    }

    const QString text = getText(*mail);
    QString sender = mail->senderHeader;
    if (sender.isNull()) {
        log->warning(QStringLiteral("Sender kein Absender im Kopf \"Sender\""));
        sender = QString::fromLatin1("");
    }
    printLine(stdout, QStringLiteral("M: ") + text);
    printLine(stdout, QStringLiteral("S: ") + sender);
    // Evaluated before deletion: an exception from here leaves the file in the folder.
    newMessage(text, sender, mail->subject);

    // Deleted only when the name still is the file that was read: a mail written anew under
    // the same name meanwhile has an event of its own and must not be lost.
    struct stat now {};
    const QByteArray path = QFile::encodeName(file);
    // Example: inode 51 was read and the name now leads to inode 52, so the file stays. If lstat
    // fails, unlink below meets the error and sorts it out.
    if (::lstat(path.constData(), &now) == 0 && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
        log->info(QStringLiteral("Filewatch: ") + file + QStringLiteral(" wurde neu geschrieben und bleibt liegen."));
        return;
    }
    if (::unlink(path.constData()) == 0)
        return;
    if (errno != ENOENT) {
        log->warning(QStringLiteral("Filewatch: ") + file + QStringLiteral(" nicht gelöscht: ") + systemError(errno));
        return;
    }
    // Gone from its name: a dropper that writes a temporary name in the folder renames the
    // finished file (rsync does). It is the mail just evaluated; under its new name it must
    // not raise the alarm a second time.
    const QString renamed = findRenamed(mPath, st, name);
    // Moved out of the folder or deleted by someone else; nothing is left to do.
    if (renamed.isEmpty())
        return;
    const QString target = QDir(mPath).filePath(renamed);
    if (::unlink(QFile::encodeName(target).constData()) == 0)
        log->info(QStringLiteral("Filewatch: ") + file + QStringLiteral(" wurde in ") + renamed
                  + QStringLiteral(" umbenannt; schon ausgewertet und gelöscht."));
    else if (errno != ENOENT)
        log->warning(QStringLiteral("Filewatch: ") + target + QStringLiteral(" nicht gelöscht: ") + systemError(errno));
}

QString MaildirFileReader::getText(const MailMessage& mail)
{
    TextWalk walk; // no attachments: the watcher reads none
    walk.htmlModels = {MailModels::mLUX_TABELLE, MailModels::mSEC};
    try {
        return MailText::text(mail.body, Core::emailModell.get(), walk, Core::logger()).value_or(QString());
    } catch (const std::exception& e) {
        printLine(stderr, QString::fromLocal8Bit(e.what()));
    }
    // Null also after an exception, which WatchEvaluator::parser reports as a mail without text.
    return QString();
}

void MaildirFileReader::newMessage(const QString& text, const QString& sender, const QString& subject)
{
    Core::logger()->info(QStringLiteral("newMessage: ") + sender);
    // The first callback fills the result from the text, the second takes ownership of the alarm.
    // `text` is captured by reference and so is valid only while this method runs.
    MailTriage::handle(
        MailTriage::folder, {sender, subject, QString()},
        [&](EmailResult& r) { WatchEvaluator::parser(text, r); },
        [this](std::unique_ptr<AlertParser> alarm) { startAlarm(std::move(alarm)); });
}

void MaildirFileReader::startAlarm(std::unique_ptr<AlertParser> alarm)
{
    AlarmStarter starter;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and called outside it, so a starter may itself call
        // setAlarmStarter() or isRunning() without a deadlock.
        starter = m_starter;
    }
    if (starter)
        starter(std::move(alarm));
    else
        AlertParser::start(std::move(alarm));
}
