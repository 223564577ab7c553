#include "serial/SerialPort.h"

int SerialPort::read(char* buffer, int size)
{
    std::lock_guard lock(m_readMutex);
    if (m_inputClosed.load() || m_closed.load())
        return -1;
    if (size <= 0)
        return 0;
    const int n = readSome(buffer, size);
    return n > 0 ? n : -1;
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
