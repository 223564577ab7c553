#pragma once
// Shared by the fuzz targets: a quiet log and a reader that takes option bytes off the front of
// an input, so one input picks the settings and carries the text.
#include "log/LogHandler.h"
#include "log/Logger.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace FuzzKit {

// Takes every record at every level (so each log line is built) and drops it.
class DropHandler : public LogHandler {
public:
    void publish(const LogRecord&) override {}
};

// Every logger logs at every level into nothing, instead of onto standard error.
inline void quietLog()
{
    Logger::root()->setHandlers({std::make_shared<DropHandler>()});
    Logger::root()->setLevel(Level::All);
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // The next byte, 0 once the input is used up.
    std::uint8_t byte()
    {
        if (m_pos >= m_size)
            return 0;
        return m_data[m_pos++];
    }
    bool bit(std::uint8_t flags, int n) const { return (flags >> n) & 1; }

    // What is left, as bytes.
    QByteArray rest() const
    {
        return QByteArray(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(m_size - m_pos));
    }
    // What is left as text: UTF-8 (what a mail decoder hands on) or ISO 8859-1 (one unit per
    // byte, as a serial decoder's text).
    QString text(bool utf8) const
    {
        const QByteArray b = rest();
        return utf8 ? QString::fromUtf8(b) : QString::fromLatin1(b);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// A finding: libFuzzer reports the input and the stack.
[[noreturn]] inline void fail() { std::abort(); }

} // namespace FuzzKit
