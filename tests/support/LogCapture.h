#pragma once
// A log handler that keeps every record, for tests that check what was logged (and what was not).
#include "log/LogHandler.h"
#include "log/LogRecord.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

class LogCapture : public LogHandler {
public:
    void publish(const LogRecord& r) override
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(r);
    }
    // The messages of one level, in order.
    QStringList at(Level level) const
    {
        std::lock_guard lock(m_mutex);
        QStringList out;
        for (const auto& r : m_records)
            if (r.level == level)
                out << r.message;
        return out;
    }
    // Every message and failure text, one record a line.
    QString all() const
    {
        std::lock_guard lock(m_mutex);
        QString out;
        for (const auto& r : m_records)
            out += r.message + QLatin1Char('|') + r.thrown + QLatin1Char('\n');
        return out;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};
