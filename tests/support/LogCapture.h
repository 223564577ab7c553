#pragma once
// Every record a logger hands on, from any thread, kept for the test to look at.
//
//   ScopedLogCapture log;                 // the main logger, for this scope
//   ... run ...
//   EXPECT_TRUE(log->has(Level::Severe, QStringLiteral("...")));
//   EXPECT_TRUE(log->waitFor(Level::Info, QStringLiteral("..."), 5000));  // from another thread
#include "log/Logger.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class LogCapture : public LogHandler {
public:
    void publish(const LogRecord& r) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_records.push_back(r);
        }
        m_cv.notify_all();
    }

    std::vector<LogRecord> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    // The records so far, forgetting them.
    std::vector<LogRecord> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_records, {});
    }
    void clear() { take(); }

    // Messages at `level` (every level with Level::All), in the order they were logged.
    QStringList messages(Level level = Level::All) const { return messagesOf(records(), level); }
    static QStringList messagesOf(const std::vector<LogRecord>& records, Level level = Level::All)
    {
        QStringList out;
        for (const auto& r : records) {
            if (level == Level::All || r.level == level)
                out << r.message;
        }
        return out;
    }
    QStringList at(Level level) const { return messages(level); }
    // Every message and failure text, one record a line.
    QString all() const
    {
        QString out;
        for (const auto& r : records())
            out += r.message + QLatin1Char('|') + r.thrown + QLatin1Char('\n');
        return out;
    }
    bool has(Level level, const QString& message) const { return messages(level).contains(message); }
    bool hasStart(Level level, const QString& start) const
    {
        for (const QString& m : messages(level)) {
            if (m.startsWith(start))
                return true;
        }
        return false;
    }
    // True when a message or an attached failure holds `part` (what must never leak, say).
    bool anyContains(const QString& part) const
    {
        for (const auto& r : records()) {
            if (r.message.contains(part) || r.thrown.contains(part))
                return true;
        }
        return false;
    }

    // Waits until a record with this level and message arrives; false at the time-out.
    bool waitFor(Level level, const QString& message, int timeoutMs)
    {
        return waitUntil(timeoutMs, [&] {
            for (const auto& r : m_records) {
                if (r.level == level && r.message == message)
                    return true;
            }
            return false;
        });
    }
    // Waits until `count` records start with `prefix`; false at the time-out.
    bool waitForCount(const QString& prefix, int count, int timeoutMs)
    {
        return waitUntil(timeoutMs, [&] {
            int n = 0;
            for (const auto& r : m_records)
                n += r.message.startsWith(prefix) ? 1 : 0;
            return n >= count;
        });
    }

private:
    template <class Pred>
    bool waitUntil(int timeoutMs, Pred pred)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<LogRecord> m_records;
};

// A capture attached to a logger (the main logger "net.velmor.TELVORIX" unless named) for the
// lifetime of this object, with the logger opened to every level meanwhile.
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(Logger* logger = Logger::getLogger(QStringLiteral("net.velmor.TELVORIX")),
                              Level level = Level::All)
        : m_logger(logger), m_level(logger->level()), m_capture(std::make_shared<LogCapture>())
    {
        m_logger->setLevel(level);
        m_logger->addHandler(m_capture);
    }
    ~ScopedLogCapture()
    {
        m_logger->removeHandler(m_capture);
        m_logger->setLevel(m_level);
    }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    LogCapture* operator->() const { return m_capture.get(); }
    LogCapture& operator*() const { return *m_capture; }
    const std::shared_ptr<LogCapture>& handler() const { return m_capture; }

private:
    Logger* m_logger;
    Level m_level;
    std::shared_ptr<LogCapture> m_capture;
};
