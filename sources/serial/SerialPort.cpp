/*
 * Serves reads and writes on an opened port through the device hooks a subclass supplies. read()
 * gathers chunks from readSome() under m_readMutex until the threshold or the deadline is reached.
 * Both closing calls set their flag and call wakeRead() before taking that mutex, because a
 * waiting read holds it.
 */
#include "serial/SerialPort.h"

#include <algorithm>
#include <chrono>

void SerialPort::enableReceiveTimeout(int ms) { m_timeoutMs.store(std::max(1, ms)); }

void SerialPort::enableReceiveThreshold(int bytes) { m_threshold.store(std::max(1, bytes)); }

int SerialPort::read(char* buffer, int size)
{
    std::lock_guard lock(m_readMutex);
    if (m_inputClosed.load() || m_closed.load())
        return -1;
    if (size <= 0)
        return 0;
    // Capped by the buffer: a threshold of 64 with size 10 is met after 10 bytes.
    const int want = std::min(size, m_threshold.load());
    const int timeoutMs = m_timeoutMs.load();
    // One deadline for the whole read, so bytes trickling in do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    int got = 0;
    while (got < want) {
        long long left = -1;
        if (timeoutMs >= 0) {
            left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
        }
        const int n = readSome(buffer + got, size - got, static_cast<int>(left));
        // Bytes already gathered are handed over first; the next read reports the end.
        if (n < 0)
            return got > 0 ? got : -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

void SerialPort::write(const QByteArray& bytes)
{
    std::lock_guard lock(m_writeMutex);
    if (m_closed.load())
        throw SerialPortError(QStringLiteral("port ") + m_name + QStringLiteral(" is closed"));
    writeAll(bytes);
}

void SerialPort::closeInput()
{
    m_inputClosed.store(true);
    wakeRead();
    std::lock_guard lock(m_readMutex); // a read in progress ends first
}

void SerialPort::close()
{
    m_inputClosed.store(true);
    wakeRead();
    std::scoped_lock lock(m_readMutex, m_writeMutex);
    if (m_closed.load())
        return;
    m_closed.store(true);
    closeDevice();
}
