#pragma once
// An opened port. Reads and closing are serialised: closing ends a waiting read at once and
// then waits for it to return, so a port is never closed under a running read. After
// closeInput() or close() every read reports the end of the stream.
#include "serial/SerialPortError.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

class SerialPort {
public:
    // Port types as the enumeration reports them; only TypeSerial is a serial port.
    static constexpr int TypeSerial = 1, TypeParallel = 2, TypeI2C = 3, TypeRS485 = 4, TypeRaw = 5;
    enum class Parity { None, Odd, Even };

    SerialPort(QString name, int type) : m_name(std::move(name)), m_type(type) {}
    virtual ~SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    const QString& name() const { return m_name; }
    int type() const { return m_type; }
    bool isSerial() const { return m_type == TypeSerial; }

    // A read returns once `threshold` bytes are there or, with a receive time-out enabled,
    // after `ms` without them. Without one it waits as long as it takes.
    void enableReceiveTimeout(int ms);
    void enableReceiveThreshold(int bytes);
    virtual void setLineParameters(int baud, int dataBits, int stopBits, Parity parity) = 0;

    // 1..size bytes, 0 when a time-out passed without data, -1 at the end of the stream.
    // Throws SerialPortError on an I/O error.
    int read(char* buffer, int size);
    // Writes all bytes in one go. Throws SerialPortError.
    void write(const QByteArray& bytes);

    // The reader's input is closed: reads report the end of the stream from now on.
    void closeInput();
    // Closes the device; safe to call again.
    void close();
    bool isClosed() const { return m_closed.load(); }

protected:
    // One wait for data: 1..size bytes, 0 after `timeoutMs` (-1: no time-out), -1 at the end
    // of the stream and once wakeRead() was called.
    virtual int readSome(char* buffer, int size, int timeoutMs) = 0;
    // Ends a readSome() in progress and makes every later one return -1 at once. Called from
    // another thread than the reader's, maybe more than once.
    virtual void wakeRead() = 0;
    virtual void writeAll(const QByteArray& bytes) = 0;
    virtual void closeDevice() = 0;

private:
    QString m_name;
    int m_type;
    std::atomic<int> m_timeoutMs{-1}; // none
    std::atomic<int> m_threshold{1};
    std::atomic<bool> m_inputClosed{false};
    std::atomic<bool> m_closed{false};
    std::mutex m_readMutex;
    std::mutex m_writeMutex;
};
