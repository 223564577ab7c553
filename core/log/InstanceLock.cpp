#include "log/InstanceLock.h"

#include <QFile>

#include <cerrno>

#ifdef _WIN32
#include <QLockFile>

InstanceLock::~InstanceLock() { release(); }

InstanceLock::Result InstanceLock::tryAcquire(const QString& path, int* error)
{
    release();
    auto* lock = new QLockFile(path);
    lock->setStaleLockTime(0); // only a dead owner makes a lock stale
    if (lock->tryLock(0)) {
        m_impl = lock;
        return Result::Acquired;
    }
    const auto why = lock->error();
    delete lock;
    if (why == QLockFile::LockFailedError)
        return Result::InUse;
    if (error)
        *error = why == QLockFile::PermissionError ? EACCES : EIO;
    return Result::Failed;
}

void InstanceLock::release()
{
    delete static_cast<QLockFile*>(m_impl);
    m_impl = nullptr;
}

bool InstanceLock::held() const { return m_impl != nullptr; }

#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::~InstanceLock() { release(); }

InstanceLock::Result InstanceLock::tryAcquire(const QString& path, int* error)
{
    release();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = errno;
        return Result::Failed;
    }
    // flock belongs to this open file, so a second handler in the same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK)
            return Result::InUse;
        if (error)
            *error = e;
        return Result::Failed;
    }
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    // Written over the old pid and cut behind it, never emptied first: ext4 writes a file cut
    // to nothing back when it is closed, and the next start's cut then waits for that write.
    const ssize_t written = ::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    if (written == pid.size())
        (void)::ftruncate(fd, written); // the pid is a courtesy; the lock is what counts
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing drops the lock
        m_fd = -1;
    }
}

bool InstanceLock::held() const { return m_fd >= 0; }
#endif
