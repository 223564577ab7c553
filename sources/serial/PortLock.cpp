#ifndef _WIN32
#include "serial/PortLock.h"

#include "base/Sleeper.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool PortLock::isHeld(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY; // any other failure is for the open itself to report
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool PortLock::lock(int fd, int timeoutMs)
{
    const auto deadline = Sleeper::steadyNow() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true; // a device without locking is used unlocked rather than refused
        if (Sleeper::steadyNow() >= deadline)
            return false;
        Sleeper::sleepFor(std::chrono::milliseconds(50), StopSignal());
    }
}
#endif
