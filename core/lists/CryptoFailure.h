#pragma once
// A failed encryption or decryption: wrong key, damaged text, unusable key object. The message
// never carries key material or the plain value.
#include <QString>

#include <stdexcept>

class CryptoFailure : public std::runtime_error {
public:
    explicit CryptoFailure(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
