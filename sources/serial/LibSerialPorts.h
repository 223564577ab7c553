#pragma once
// The machine's serial ports through libserialport. libserialport lists serial ports only, so
// every port it reports is of type Serial.
#include "serial/SerialPortProvider.h"

class LibSerialPorts : public SerialPortProvider {
public:
    QList<SerialPortInfo> list() override;
    SerialPortInfo identify(const QString& name) override;
    bool isOwned(const SerialPortInfo& port) override;
    std::unique_ptr<SerialPort> open(const SerialPortInfo& port, const QString& owner, int timeoutMs) override;
};
