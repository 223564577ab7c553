#include "serial/ReadSerialComm.h"

#include "serial/SerialPortProvider.h"
#include "serial/SerialReader.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"

#include <memory>
#include <mutex>
#include <thread>

namespace {
// One connection at a time. Never destroyed: a reader may still be running at exit.
struct State {
    std::mutex mutex; // connect and disconnect one after the other
    std::shared_ptr<SerialPort> commPort;
    std::shared_ptr<SerialPort> serialPort;
    std::shared_ptr<ReadSerialComm::SerialReader> serialReader;
    std::unique_ptr<std::thread> readerThread;
};

State& state()
{
    static State* const s = new State;
    return *s;
}

Logger* log() { return Core::logger(); }

// Before a new reader starts, the old one must be gone: waited for when its port was closed
// (it leaves within one read time-out, or after a relay send in progress), left running (it
// still owns its port) when connect came without disconnect.
void retireReader(State& st)
{
    if (!st.readerThread || !st.readerThread->joinable())
        return;
    const bool ended = st.serialReader && st.serialReader->waitFinished(0);
    if (ended || (st.serialPort && st.serialPort->isClosed())) {
        // A reader whose line hung up may be waiting to open it again, or reading a port it
        // opened itself: the new connection replaces it.
        if (st.serialReader) {
            st.serialReader->closeInput();
            st.serialReader->interrupt();
        }
        st.readerThread->join();
    } else {
        if (st.serialReader)
            st.serialReader->stopReopening();
        st.readerThread->detach();
    }
}

// Threshold and line parameters of the device type; a port that fails is closed. No receive
// time-out: a disconnect closes the reader's input, which ends a waiting read at once, so an
// idle port wakes nobody.
void setUp(SerialPort& port, int deviceType)
{
    try {
        port.enableReceiveThreshold(1);
        const int baud = deviceType == ReadSerialComm::POLARION ? ReadSerialComm::baudrate38400
                                                                : ReadSerialComm::baudrate9600;
        port.setLineParameters(baud, 8, 1, SerialPort::Parity::None);
    } catch (...) {
        // A port that cannot be set up is of no use; do not leave it held.
        port.close();
        throw;
    }
}

QString errorText(const std::exception& e)
{
    if (auto* s = dynamic_cast<const SerialPortError*>(&e))
        return s->message();
    return QString::fromLocal8Bit(e.what());
}
}

void ReadSerialComm::connect(const QString& portName)
{
    auto provider = SerialPortProvider::instance();
    const SerialPortInfo id = provider->identify(portName);
    if (provider->isOwned(id)) {
        UiHooks::showMessage(QStringLiteral("Fehler beim öffnen von ") + id.name
            + QStringLiteral(": Port bereits in verwendung."));
        log()->warning(QStringLiteral("Port ") + id.name + QStringLiteral(" is currently owned"));
        return;
    }

    State& st = state();
    std::lock_guard lock(st.mutex);
    retireReader(st);

    std::shared_ptr<SerialPort> port = provider->open(id, QString::fromLatin1(ownerName), openTimeoutMs);
    st.commPort = port;
    if (!port->isSerial()) {
        log()->warning(QStringLiteral("Nur serielle Ports werden unterstützt!"));
        return;
    }

    st.serialPort = port;
    const int deviceType = Core::deviceTyp.get();
    setUp(*port, deviceType);

    // The same port opened again after a hang-up, set up the same way.
    auto reopen = [provider, id, deviceType] {
        std::shared_ptr<SerialPort> again = provider->open(id, QString::fromLatin1(ownerName), openTimeoutMs);
        if (!again->isSerial())
            throw SerialPortError(QStringLiteral("Nur serielle Ports werden unterstützt!"));
        setUp(*again, deviceType);
        if (deviceType == POLARION)
            again->write(QByteArray("om\0\0\0", 5));
        return again;
    };
    auto reader = std::make_shared<SerialReader>(port, std::move(reopen));
    st.serialReader = reader;
    st.readerThread = std::make_unique<std::thread>([reader] { reader->run(); });

    if (deviceType == POLARION)
        port->write(QByteArray("om\0\0\0", 5));
}

void ReadSerialComm::disconnect()
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    log()->fine(QStringLiteral("1"));
    if (!st.commPort) {
        log()->info(QStringLiteral("cmdLine soll beendet werden, aber commPort = null"));
        return;
    }
    log()->fine(QStringLiteral("2"));
    if (st.readerThread) {
        if (st.serialReader) {
            try {
                st.serialReader->closeInput();
            } catch (const std::exception& e) {
                log()->warning(QStringLiteral("Wollte serialReader.in.close, aber: ") + errorText(e));
            }
            log()->fine(QStringLiteral("cmdLine disconnect 2-2"));
        } else {
            log()->info(QStringLiteral("cmdLine soll beendet werden, aber serialReader = null"));
        }
        log()->fine(QStringLiteral("3"));
        if (st.serialReader)
            st.serialReader->interrupt();
        log()->fine(QStringLiteral("3-2"));
    } else {
        log()->info(QStringLiteral("cmdLine soll beendet werden, aber readerThread = null"));
    }
    log()->fine(QStringLiteral("4"));
    log()->fine(QStringLiteral("4-2"));
    if (st.serialPort)
        st.serialPort->close();
    log()->fine(QStringLiteral("5"));
    st.commPort->close();
    log()->fine(QStringLiteral("6"));
}

void ReadSerialComm::listPorts(bool)
{
    log()->info(QStringLiteral("Portsuche autostart"));
    QList<SerialPortInfo> ports;
    try {
        ports = SerialPortProvider::instance()->list();
    } catch (const std::exception& e) {
        log()->severe(QStringLiteral("ReadSerialComm E2: ") + errorText(e));
    }
    bool anySerial = false;
    for (const auto& p : ports) {
        log()->info(QStringLiteral("Port gefunden : ") + p.name + QStringLiteral(" - ") + portTypeName(p.type));
        if (p.type != SerialPort::TypeSerial)
            continue;
        anySerial = true;
        try {
            ReadSerialComm().connect(p.name);
            return;
        } catch (const std::exception& e) {
            log()->severe(QStringLiteral("ReadSerialComm E2: ") + errorText(e));
            UiHooks::showMessage(QStringLiteral("Fehler beim öffnen eines ComPorts, Details in Logdatei."));
        }
    }
    if (!anySerial) {
        log()->info(QStringLiteral("Portsuche: kein Port gefunden"));
        UiHooks::showMessage(QStringLiteral("Fehler beim öffnen eines beliebigen ComPorts, keine Ports gefunden!"));
    }
}

QStringList ReadSerialComm::listPortsAsArray()
{
    log()->fine(QStringLiteral("listPortsAsArray started"));
    QStringList names;
    try {
        for (const auto& p : SerialPortProvider::instance()->list())
            if (p.type == SerialPort::TypeSerial)
                names.append(p.name);
    } catch (const std::exception& e) {
        log()->severe(QStringLiteral("listPortsAsArray: ") + errorText(e));
    }
    return names;
}

bool ReadSerialComm::waitForReaderEnd(int timeoutMs)
{
    State& st = state();
    std::shared_ptr<SerialReader> reader;
    {
        std::lock_guard lock(st.mutex);
        if (!st.readerThread || !st.readerThread->joinable())
            return true;
        reader = st.serialReader;
    }
    if (reader && !reader->waitFinished(timeoutMs))
        return false;
    std::lock_guard lock(st.mutex);
    if (st.readerThread && st.serialReader == reader && st.readerThread->joinable())
        st.readerThread->join(); // the field stays set, as after any end of the reader
    return true;
}

QString ReadSerialComm::portTypeName(int type)
{
    switch (type) {
    case 1: return QStringLiteral("Serial");
    case 2: return QStringLiteral("Parallel");
    case 3: return QStringLiteral("I2C");
    case 4: return QStringLiteral("RS485");
    case 5: return QStringLiteral("Raw");
    default: return QStringLiteral("unknown type");
    }
}
