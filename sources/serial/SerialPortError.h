#pragma once
// A failure of the serial-port layer: no such port, port taken, unsupported line parameters,
// a failed read or write. connect() passes it to its caller.
#include <QString>

#include <stdexcept>

class SerialPortError : public std::runtime_error {
public:
    explicit SerialPortError(const QString& message, bool inUse = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_inUse(inUse) {}
    const QString& message() const { return m_message; }
    // The port is held by someone else (the caller words its warning differently).
    bool inUse() const { return m_inUse; }

private:
    QString m_message;
    bool m_inUse;
};
