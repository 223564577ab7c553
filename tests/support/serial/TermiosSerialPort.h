#pragma once
// For tests: a port opened by device path through termios (POSIX), for the device paths that
// libserialport does not handle, such as pseudo-terminals.
#ifndef _WIN32
#include "serial/PortWaker.h"
#include "serial/SerialPort.h"

class TermiosSerialPort : public SerialPort {
public:
    // Opens `path` and locks it, waiting up to `timeoutMs` for a holder. Throws SerialPortError.
    TermiosSerialPort(const QString& path, int type, int timeoutMs);
    ~TermiosSerialPort() override;

    void setLineParameters(int baud, int dataBits, int stopBits, Parity parity) override;

protected:
    int readSome(char* buffer, int size, int timeoutMs) override;
    void wakeRead() override;
    void writeAll(const QByteArray& bytes) override;
    void closeDevice() override;

private:
    int m_fd = -1;
    PortWaker m_waker;
};
#endif
