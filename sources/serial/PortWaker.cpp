/*
 * Waits for serial input in poll() on the port and on the read end of a pipe. wake() sets m_woken
 * for reads that start later and writes a byte for the one already waiting. The mutex keeps wake()
 * from writing to a descriptor that release() has closed and the system may have reused. read()
 * takes no lock, so release() has to wait until no read is running.
 */
#ifndef _WIN32
#include "serial/PortWaker.h"

#include "serial/SerialPortError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
QString errorText(const QString& what, int err)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}
}

PortWaker::PortWaker()
{
    if (::pipe(m_pipe) != 0)
        throw SerialPortError(errorText(QStringLiteral("no wake-up pipe for the serial reader"), errno));
    for (int fd : m_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

PortWaker::~PortWaker() { release(); }

void PortWaker::wake()
{
    std::lock_guard lock(m_mutex);
    // Only the first wake writes, so one byte at most ever enters the pipe.
    if (m_woken.exchange(true) || m_pipe[1] < 0)
        return;
    // Never drained: the pipe stays readable, so a poll that starts later returns at once too.
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_pipe[1], &b, 1);
}

void PortWaker::release()
{
    std::lock_guard lock(m_mutex);
    m_woken.store(true);
    for (int& fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int PortWaker::read(int fd, char* buffer, int size, int timeoutMs, const QString& port)
{
    for (;;) {
        if (m_woken.load())
            return -1;
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_pipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
        if (ready == 0)
            return 0;
        if (ready < 0) {
            // A signal ends the wait early even without a time-out, so a caller must take 0 as
            // "nothing yet" and not as proof that timeoutMs has passed.
            if (errno == EINTR)
                return 0;
            throw SerialPortError(errorText(QStringLiteral("poll on ") + port, errno));
        }
        // Checked before the port, so a wake-up wins over bytes that are waiting.
        if (fds[1].revents != 0)
            return -1;
        // poll() does not fail on a closed descriptor but flags it in revents.
        if (fds[0].revents & POLLNVAL)
            throw SerialPortError(QStringLiteral("read from ") + port + QStringLiteral(": the port is not open"));
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return -1; // hang-up: the other side is gone
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            // Nothing to read after all; a line that reports a hang-up has nothing more to give.
            if (fds[0].revents & (POLLHUP | POLLERR))
                return -1;
            if (timeoutMs >= 0)
                return 0;
            // Only a read without a time-out polls again; with one, a second poll would start the
            // full wait anew.
            continue;
        }
        throw SerialPortError(errorText(QStringLiteral("read from ") + port, errno));
    }
}
#endif
