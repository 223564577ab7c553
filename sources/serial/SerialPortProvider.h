#pragma once
// Where ports come from: the machine's serial ports through libserialport, or in tests a list of
// device paths (pseudo-terminals, which libserialport neither lists nor opens).
#include "serial/SerialPort.h"

#include <QList>
#include <QString>

#include <memory>

struct SerialPortInfo {
    QString name;
    int type = SerialPort::TypeSerial;
};

class SerialPortProvider {
public:
    virtual ~SerialPortProvider() = default;

    // Every port in the enumeration order.
    virtual QList<SerialPortInfo> list() = 0;
    // The port of that name; throws SerialPortError when there is none.
    virtual SerialPortInfo identify(const QString& name) = 0;
    // True while this or another program holds the port.
    virtual bool isOwned(const SerialPortInfo& port) = 0;
    // Opens the port, waiting up to `timeoutMs` for a holder to let it go. Throws SerialPortError.
    virtual std::unique_ptr<SerialPort> open(const SerialPortInfo& port, const QString& owner, int timeoutMs) = 0;

    // The provider in use: the machine's ports unless a test installed another. Installing null
    // puts the machine's ports back.
    static std::shared_ptr<SerialPortProvider> instance();
    static void install(std::shared_ptr<SerialPortProvider> provider);
};
