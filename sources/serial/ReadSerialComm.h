#pragma once
// The serial port a pager decoder or relay box is wired to: opening it with the line parameters
// of the configured device type, the reader thread on its input, closing, and the port search.
// One connection at a time, kept in process-wide state.
//
// Callers set Core::portLine to true before connect() and to false before disconnect().
#include <QString>
#include <QStringList>

class ReadSerialComm {
public:
    // Device types (setting deviceType).
    static constexpr int BINARY = 0;
    static constexpr int SWISSPHONE = 1;
    static constexpr int OELMANN = 2;
    static constexpr int POLARION = 3;

    static constexpr int baudrate9600 = 9600;
    static constexpr int baudrate38400 = 38400;

    static constexpr const char* ownerName = "net.velmor.ReadSerialComm";
    static constexpr int openTimeoutMs = 2000;

    class SerialReader;

    // Opens the named port and starts the reader. A port held by someone else gives a message
    // box and returns; every other failure is thrown (SerialPortError) to the caller.
    void connect(const QString& portName);

    // Stops the reader and closes the port. Returns once no read is running on the port (a
    // waiting read ends at once); the reader thread ends on its own right after.
    static void disconnect();

    // Connects the first serial port that opens; `autostart` changes nothing.
    static void listPorts(bool autostart);

    // Names of all serial ports, in enumeration order.
    static QStringList listPortsAsArray();

    // Waits up to `timeoutMs` for the current reader thread to end; true when none runs.
    // For shutdown and tests.
    static bool waitForReaderEnd(int timeoutMs);

    // Name of a port type in the search log ("Serial", "Parallel", ...).
    static QString portTypeName(int type);
};
