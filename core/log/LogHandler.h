#pragma once
// Receives the records of the loggers it is attached to. Shared by every thread that logs:
// implementations must be safe to call concurrently and must not throw.
#include "log/LogFormatter.h"
#include "log/LogRecord.h"

#include <atomic>
#include <memory>
#include <mutex>

class LogHandler {
public:
    // Error codes passed to reportError.
    static constexpr int WriteFailure = 1;
    static constexpr int FlushFailure = 2;
    static constexpr int CloseFailure = 3;
    static constexpr int OpenFailure = 4;
    static constexpr int FormatFailure = 5;

    virtual ~LogHandler() = default;
    virtual void publish(const LogRecord& record) = 0;
    virtual void flush() {}
    virtual void close() {}

    void setLevel(Level level) { m_level.store(static_cast<int>(level), std::memory_order_relaxed); }
    Level level() const { return static_cast<Level>(m_level.load(std::memory_order_relaxed)); }
    bool isLoggable(const LogRecord& record) const
    {
        return record.level != Level::Off && atOrAbove(record.level, level());
    }

    void setFormatter(std::shared_ptr<LogFormatter> formatter);
    std::shared_ptr<LogFormatter> formatter() const;

protected:
    // Installs `made` unless a formatter is already set; returns the one in use.
    std::shared_ptr<LogFormatter> formatterOr(std::shared_ptr<LogFormatter> made);

    // A handler cannot log its own failures: the first one is told on standard error, later
    // ones are counted silently so a broken stream does not flood what is left.
    void reportError(const QString& what, int code);

private:
    std::atomic<int> m_level{static_cast<int>(Level::All)};
    mutable std::mutex m_formatterMutex;
    std::shared_ptr<LogFormatter> m_formatter;
    std::atomic<bool> m_errorReported{false};
};
