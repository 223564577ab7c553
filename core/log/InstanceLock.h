#pragma once
// Marks a file as in use by this running process. The mark is an operating-system lock on a
// small lock file, so it ends with the process however the process ends: a lock file left by
// a process that died is taken over by the next one. The lock file holds the owner's process
// id for people looking at the folder. Lock files are not deleted (deleting would let two
// processes think they hold the same name).
#include <QString>

class InstanceLock {
public:
    enum class Result { Acquired, InUse, Failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // On Failed, `error` holds the system's error number.
    Result tryAcquire(const QString& path, int* error);
    void release();
    bool held() const;

private:
#ifdef _WIN32
    void* m_impl = nullptr;
#else
    int m_fd = -1;
#endif
};
