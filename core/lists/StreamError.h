#pragma once
// Why a list file or key file could not be read. ClassNotFound: the stream names a class the
// program does not have; Invalid: everything else (cut short, wrong header, a class whose
// serial version number or fields differ, a top-level object of the wrong kind).
#include <QString>

#include <stdexcept>

class StreamError : public std::runtime_error {
public:
    enum Kind { ClassNotFound, Invalid };
    StreamError(Kind kind, const QString& description)
        : std::runtime_error(description.toStdString()), m_kind(kind), m_description(description) {}
    Kind kind() const { return m_kind; }
    const QString& description() const { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};
