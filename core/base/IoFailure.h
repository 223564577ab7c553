#pragma once
// A failed send or file operation: what the send rules catch and retry.
// The message never carries a URL or an access key.
#include <QString>

#include <stdexcept>

class IoFailure : public std::runtime_error {
public:
    explicit IoFailure(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}
    const QString& message() const { return m_message; }
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};
