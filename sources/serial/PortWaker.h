#pragma once
// Lets a reader wait on a port's descriptor, without a time-out if need be, and still be stopped
// at once: poll() waits on the port and on a pipe that wake() makes readable. An idle port thus
// wakes nobody. POSIX only.
#ifndef _WIN32
#include <QString>

#include <atomic>
#include <mutex>

class PortWaker {
public:
    // Throws SerialPortError when no pipe can be had.
    PortWaker();
    ~PortWaker();
    PortWaker(const PortWaker&) = delete;
    PortWaker& operator=(const PortWaker&) = delete;

    // For good: a read in progress and every later one return -1 at once.
    void wake();
    // The port is closed and no read runs: the pipe is given back (a port object may outlive
    // its closing). Later reads return -1, later wakes do nothing.
    void release();

    // Waits for bytes on `fd`: 1..size of them, 0 after `timeoutMs` (-1: no time-out), or -1
    // once woken or when the other end hung up. Throws SerialPortError, naming `port`, on an
    // I/O error.
    int read(int fd, char* buffer, int size, int timeoutMs, const QString& port);

private:
    std::mutex m_mutex; // wake() against release()
    std::atomic<bool> m_woken{false};
    int m_pipe[2] = {-1, -1};
};
#endif
