#pragma once
// For tests: ports given as a list of device paths with their types, opened through termios, so
// that tests can offer pseudo-terminals (and a port of another type) where the machine has none.
#ifndef _WIN32
#include "serial/SerialPortProvider.h"

#include <mutex>

class ListedSerialPorts : public SerialPortProvider {
public:
    explicit ListedSerialPorts(QList<SerialPortInfo> ports);

    QList<SerialPortInfo> list() override;
    SerialPortInfo identify(const QString& name) override;
    bool isOwned(const SerialPortInfo& port) override;
    std::unique_ptr<SerialPort> open(const SerialPortInfo& port, const QString& owner, int timeoutMs) override;

private:
    std::mutex m_mutex;
    QList<SerialPortInfo> m_ports;
};
#endif
