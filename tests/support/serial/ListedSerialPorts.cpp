/*
 * Serves a fixed list of ports under a mutex and opens one as a TermiosSerialPort, which takes its
 * lock through PortLock, where isOwned also asks.
 */
#ifndef _WIN32
#include "support/serial/ListedSerialPorts.h"

#include "serial/PortLock.h"
#include "support/serial/TermiosSerialPort.h"

ListedSerialPorts::ListedSerialPorts(QList<SerialPortInfo> ports) : m_ports(std::move(ports)) {}

QList<SerialPortInfo> ListedSerialPorts::list()
{
    std::lock_guard lock(m_mutex);
    return m_ports;
}

SerialPortInfo ListedSerialPorts::identify(const QString& name)
{
    std::lock_guard lock(m_mutex);
    for (const auto& p : m_ports)
        if (p.name == name)
            return p;
    // Names must match exactly, case included; an unlisted one throws instead of returning an
    // empty entry.
    throw SerialPortError(QStringLiteral("no such port ") + name);
}

bool ListedSerialPorts::isOwned(const SerialPortInfo& port) { return PortLock::isHeld(port.name); }

std::unique_ptr<SerialPort> ListedSerialPorts::open(const SerialPortInfo& port, const QString&, int timeoutMs)
{
    return std::make_unique<TermiosSerialPort>(port.name, port.type, timeoutMs);
}
#endif
