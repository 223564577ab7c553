#pragma once
// Writes each record as one console line: records at or above the split level to standard
// error (whatever the handler's own level), records below it to standard output when they
// reach the handler's level, the rest nowhere. Flush and close do nothing.
#include "log/LogHandler.h"

#include <atomic>

class ConsoleLogHandler : public LogHandler {
public:
    ConsoleLogHandler();

    void publish(const LogRecord& record) override;

    void setSplitLevel(Level level) { m_split.store(static_cast<int>(level), std::memory_order_relaxed); }
    Level splitLevel() const { return static_cast<Level>(m_split.load(std::memory_order_relaxed)); }

private:
    std::atomic<int> m_split{static_cast<int>(Level::Warning)};
};
