/*
 * Drives a serial device or pseudo-terminal through POSIX calls on one non-blocking descriptor.
 * The constructor opens and locks it and puts it in raw mode, after which setLineParameters can
 * set speed and framing. Reads wait in the same waker object that wakeRead signals, while writes
 * loop here until every byte is accepted. Failures surface as SerialPortError.
 */
#ifndef _WIN32
#include "support/serial/TermiosSerialPort.h"

#include "serial/PortLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
QString errorText(const QString& what, int err)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// B0 stands for a rate outside the table. setLineParameters must reject it, because termios takes
// B0 as a request to hang up.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}
}

TermiosSerialPort::TermiosSerialPort(const QString& path, int type, int timeoutMs)
    : SerialPort(path, type)
{
    // O_NONBLOCK keeps the open from waiting for a carrier and makes a full output queue return
    // EAGAIN, which writeAll handles. O_NOCTTY keeps the device from becoming the controlling
    // terminal.
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        throw SerialPortError(errorText(QStringLiteral("cannot open ") + path, errno));
    // A destructor does not run when its constructor throws, so the descriptor is closed by hand
    // on this path.
    if (!PortLock::lock(m_fd, timeoutMs)) {
        ::close(m_fd);
        m_fd = -1;
        throw SerialPortError(QStringLiteral("port ") + path + QStringLiteral(" is in use"), true);
    }
    termios tio{};
    if (::tcgetattr(m_fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
}

// Must happen here: once the base destructor runs, virtual calls no longer reach this class's
// closeDevice.
TermiosSerialPort::~TermiosSerialPort() { close(); }

void TermiosSerialPort::setLineParameters(int baud, int dataBits, int stopBits, Parity parity)
{
    // Changes collect in this copy, so an unsupported value throws before the device is touched.
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        throw SerialPortError(errorText(QStringLiteral("cannot read the line settings of ") + name(), errno));
    const speed_t speed = speedFor(baud);
    if (speed == B0)
        throw SerialPortError(QStringLiteral("unsupported baud rate ") + QString::number(baud));
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // The size is a multi-bit field: without clearing it, CS7 or-ed onto CS8 would stay CS8 on
    // Linux.
    tio.c_cflag &= ~CSIZE;
    switch (dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: throw SerialPortError(QStringLiteral("unsupported data bits ") + QString::number(dataBits));
    }
    if (stopBits == 2)
        tio.c_cflag |= CSTOPB;
    else if (stopBits == 1)
        tio.c_cflag &= ~CSTOPB;
    else
        throw SerialPortError(QStringLiteral("unsupported stop bits ") + QString::number(stopBits));
    tio.c_cflag &= ~(PARENB | PARODD);
    if (parity == Parity::Odd)
        tio.c_cflag |= PARENB | PARODD;
    else if (parity == Parity::Even)
        tio.c_cflag |= PARENB;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        throw SerialPortError(errorText(QStringLiteral("cannot set the line settings of ") + name(), errno));
}

int TermiosSerialPort::readSome(char* buffer, int size, int timeoutMs)
{
    return m_waker.read(m_fd, buffer, size, timeoutMs, name());
}

void TermiosSerialPort::wakeRead() { m_waker.wake(); }

void TermiosSerialPort::writeAll(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The 2000 ms limit applies to each stall, not to the whole call, so a long transfer may
        // take longer while it progresses.
        if (n < 0 && errno == EAGAIN) {
            pollfd pfd{m_fd, POLLOUT, 0};
            if (::poll(&pfd, 1, 2000) > 0)
                continue;
            throw SerialPortError(QStringLiteral("write to ") + name() + QStringLiteral(" timed out"));
        }
        throw SerialPortError(errorText(QStringLiteral("write to ") + name(), errno));
    }
}

void TermiosSerialPort::closeDevice()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_waker.release();
}
#endif
