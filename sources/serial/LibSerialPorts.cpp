/*
 * Opens, reads, writes and closes serial ports through libserialport and turns its error codes
 * into SerialPortError. The constructor looks the port up, opens it and, on POSIX, takes the lock
 * that marks it as owned. Reads wait in PortWaker on POSIX and in short slices with a flag on
 * Windows, so wakeRead() can end a waiting read on both. The provider methods at the end keep no
 * state between calls.
 */
#include "serial/LibSerialPorts.h"

#include "serial/PortLock.h"
#include "serial/PortWaker.h"

#include <libserialport.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {
// Call this straight after the failing call and before any cleanup, because it reports the error
// recorded last. libserialport allocates the text, so it is copied and then freed here.
QString lastError(const QString& what)
{
    char* text = sp_last_error_message();
    QString message = what + QStringLiteral(": ") + QString::fromLocal8Bit(text ? text : "unknown error");
    if (text)
        sp_free_error_message(text);
    return message;
}

class LibSerialPort : public SerialPort {
public:
    LibSerialPort(const QString& name, int timeoutMs) : SerialPort(name, TypeSerial)
    {
        if (sp_get_port_by_name(name.toLocal8Bit().constData(), &m_port) != SP_OK)
            throw SerialPortError(lastError(QStringLiteral("no such port ") + name));
        if (sp_open(m_port, SP_MODE_READ_WRITE) != SP_OK) {
            // The message is taken before sp_free_port() can disturb the last error. The port is
            // freed by hand because the destructor does not run when a constructor throws.
            QString message = lastError(QStringLiteral("cannot open ") + name);
            sp_free_port(m_port);
            throw SerialPortError(message);
        }
#ifndef _WIN32
        int fd = -1;
        // The lock belongs to this open descriptor, so closing the port gives it up.
        // PortLock::lock() retries for up to timeoutMs and fails only when another holder keeps
        // the lock.
        if (sp_get_port_handle(m_port, &fd) == SP_OK && fd >= 0 && !PortLock::lock(fd, timeoutMs)) {
            sp_close(m_port);
            sp_free_port(m_port);
            throw SerialPortError(QStringLiteral("port ") + name + QStringLiteral(" is in use"), true);
        }
#else
        (void)timeoutMs; // Windows refuses a second open by itself
#endif
    }
    ~LibSerialPort() override
    {
        // Closing has to happen before sp_free_port(), since closeDevice() still uses m_port, and
        // in this destructor, since the override is out of reach once the base destructor runs.
        close();
        sp_free_port(m_port);
    }

    void setLineParameters(int baud, int dataBits, int stopBits, Parity parity) override
    {
        const sp_parity p = parity == Parity::Odd ? SP_PARITY_ODD
            : parity == Parity::Even              ? SP_PARITY_EVEN
                                                  : SP_PARITY_NONE;
        // The settings go to the device one by one, so a failure part way leaves the earlier ones
        // in force; the caller is expected to give the port up then.
        if (sp_set_baudrate(m_port, baud) != SP_OK || sp_set_bits(m_port, dataBits) != SP_OK
            || sp_set_stopbits(m_port, stopBits) != SP_OK || sp_set_parity(m_port, p) != SP_OK)
            throw SerialPortError(lastError(QStringLiteral("unsupported line parameters on ") + name()));
    }

protected:
#ifndef _WIN32
    int readSome(char* buffer, int size, int timeoutMs) override
    {
        int fd = -1;
        if (sp_get_port_handle(m_port, &fd) != SP_OK || fd < 0)
            throw SerialPortError(lastError(QStringLiteral("read from ") + name()));
        return m_waker.read(fd, buffer, size, timeoutMs, name());
    }
    void wakeRead() override { m_waker.wake(); }
#else
    // Same results as PortWaker::read(): a count of bytes, 0 for a time-out, -1 once woken. A
    // negative timeoutMs waits without limit.
    int readSome(char* buffer, int size, int timeoutMs) override
    {
        // No descriptor to wait on beside a wake-up: short waits, until bytes come, the time-out
        // passed or the input is closed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        while (!m_woken.load()) {
            // Returns as soon as some bytes are there, or 0 after 100 ms. The deadline is checked
            // only between these waits, so on an idle port a timeoutMs of 250 ends after the third
            // one, at about 300 ms.
            const int n = sp_blocking_read_next(m_port, buffer, static_cast<size_t>(size), windowsWaitMs);
            if (n < 0)
                throw SerialPortError(lastError(QStringLiteral("read from ") + name()));
            if (n > 0)
                return n;
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
                return 0;
        }
        return -1;
    }
    void wakeRead() override { m_woken.store(true); }
#endif
    void writeAll(const QByteArray& bytes) override
    {
        // The 2000 ms cover the whole array. A smaller count means that time ran out, and the
        // bytes already accepted are not taken back.
        const int n = sp_blocking_write(m_port, bytes.constData(), static_cast<size_t>(bytes.size()), 2000);
        if (n < 0)
            throw SerialPortError(lastError(QStringLiteral("write to ") + name()));
        if (n < bytes.size())
            throw SerialPortError(QStringLiteral("write to ") + name() + QStringLiteral(" timed out"));
    }
    void closeDevice() override
    {
        sp_close(m_port);
#ifndef _WIN32
        // The wake-up pipe goes with the device, so its two descriptors are not held while a
        // closed port object lives on.
        m_waker.release();
#endif
    }

private:
    sp_port* m_port = nullptr;
#ifndef _WIN32
    PortWaker m_waker;
#else
    static constexpr unsigned windowsWaitMs = 100;
    std::atomic<bool> m_woken{false};
#endif
};
}

QList<SerialPortInfo> LibSerialPorts::list()
{
    QList<SerialPortInfo> result;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK)
        throw SerialPortError(lastError(QStringLiteral("cannot list the ports")));
    // The array ends with a null pointer. Names are copied into QStrings, so they outlast
    // sp_free_port_list().
    for (sp_port** p = ports; *p; ++p)
        result.append(SerialPortInfo{QString::fromLocal8Bit(sp_get_port_name(*p)), SerialPort::TypeSerial});
    sp_free_port_list(ports);
    return result;
}

// Looks the name up without opening the port; the result carries the name as libserialport reports
// it.
SerialPortInfo LibSerialPorts::identify(const QString& name)
{
    sp_port* port = nullptr;
    if (sp_get_port_by_name(name.toLocal8Bit().constData(), &port) != SP_OK)
        throw SerialPortError(lastError(QStringLiteral("no such port ") + name));
    SerialPortInfo info{QString::fromLocal8Bit(sp_get_port_name(port)), SerialPort::TypeSerial};
    sp_free_port(port);
    return info;
}

bool LibSerialPorts::isOwned(const SerialPortInfo& port)
{
#ifndef _WIN32
    return PortLock::isHeld(port.name);
#else
    // A port held elsewhere refuses to open.
    sp_port* p = nullptr;
    // An unknown port counts as not owned, which leaves the error to identify() or open().
    if (sp_get_port_by_name(port.name.toLocal8Bit().constData(), &p) != SP_OK)
        return false;
    // Ownership is tested by opening the port for a moment, so a port this process has open counts
    // as owned too.
    const bool owned = sp_open(p, SP_MODE_READ_WRITE) != SP_OK;
    if (!owned)
        sp_close(p);
    sp_free_port(p);
    return owned;
#endif
}

// The owner's name is not used; ownership rests on the lock or on the system's refusal of a second
// open.
std::unique_ptr<SerialPort> LibSerialPorts::open(const SerialPortInfo& port, const QString&, int timeoutMs)
{
    return std::make_unique<LibSerialPort>(port.name, timeoutMs);
}
