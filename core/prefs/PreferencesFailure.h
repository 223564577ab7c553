#pragma once
// The backing store of a preferences node could not be read or written.
#include <QString>

#include <stdexcept>

class PreferencesFailure : public std::runtime_error {
public:
    explicit PreferencesFailure(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
