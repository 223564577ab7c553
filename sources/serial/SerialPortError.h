#pragma once
// A failure of the serial-port layer: no such port, port taken, unsupported line parameters,
// a failed read or write. connect() passes it to its caller.
#include <QString>

#include <stdexcept>

class SerialPortError : public std::runtime_error {
public:
    explicit SerialPortError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
