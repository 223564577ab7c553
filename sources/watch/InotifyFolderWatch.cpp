/*
 * Implements the folder watch with two descriptors: an inotify queue for the folder and an eventfd
 * for interruption. open() must succeed before next(), which polls both, reads a batch of events
 * and sorts them into completed names, lost events and the end of the watch. The end is kept in
 * m_ended, so names from the same batch are delivered first and the following call reports it.
 */
#include "InotifyFolderWatch.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

QString errnoText(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

std::unique_ptr<FolderWatch> FolderWatch::create()
{
    return std::make_unique<InotifyFolderWatch>();
}

InotifyFolderWatch::InotifyFolderWatch()
    : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

InotifyFolderWatch::~InotifyFolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_wake >= 0)
        ::close(m_wake);
}

bool InotifyFolderWatch::open(const QString& folder, QString& error)
{
    // Without the eventfd a waiting next() could not be interrupted, so the watch refuses to open.
    if (m_wake < 0) {
        error = QStringLiteral("eventfd nicht verfügbar");
        return false;
    }
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        error = errnoText("inotify_init1");
        return false;
    }
    // File creation is left out on purpose: a new file counts only when its writer closes it. The
    // two SELF events tell that the folder itself went away.
    const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW
                          | IN_EXCL_UNLINK;
    if (::inotify_add_watch(m_fd, folder.toLocal8Bit().constData(), mask) < 0) {
        error = errnoText("inotify_add_watch") + QStringLiteral(" (") + folder + QLatin1Char(')');
        return false;
    }
    return true;
}

FolderWatch::Status InotifyFolderWatch::next(QStringList& names, bool& overflowed, QString& error)
{
    names.clear();
    overflowed = false;
    if (m_ended)
        return Status::Ended;
    // Aligned because the bytes are read in place as inotify_event structures.
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            error = errnoText("poll");
            return Status::Failed;
        }
        // Checked before the folder, so an interrupt wins over waiting entries. The counter is not
        // read back, which keeps the descriptor readable and makes later calls return at once too.
        if (fds[0].revents & POLLIN)
            return Status::Interrupted;
        if (!(fds[1].revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = errnoText("read inotify");
            return Status::Failed;
        }
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            // len counts the name with its NUL padding: "a.txt" is padded to 16 bytes, so with the
            // 16-byte header the next event starts 32 bytes on.
            at += ssize_t(sizeof(inotify_event)) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW)
                overflowed = true;
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                m_ended = true;
            // Events about the folder itself carry no name and have len 0.
            if ((ev->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && ev->len > 0)
                names << QString::fromLocal8Bit(ev->name);
        }
        // A batch with neither names nor an overflow goes back to waiting unless the watch has
        // ended.
        if (!names.isEmpty() || overflowed)
            return Status::Entries;
        if (m_ended)
            return Status::Ended;
    }
}

void InotifyFolderWatch::interrupt()
{
    if (m_wake >= 0) {
        const uint64_t one = 1;
        // The result is ignored: on a non-blocking eventfd the write is refused only when the
        // counter is full, and then it is readable anyway.
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
}
