#pragma once
// Shared fixture of the evaluator and send-rule tests: settings back to their defaults, small
// code lists, a log capture and the HTTPS double of the alarm service.
#include "alert/AlertParser.h"
#include "base/Core.h"
#include "base/Sleeper.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/SentAlert.h"
#include "support/ServiceDouble.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace AlertTestKit {

inline const QString accessKey = QStringLiteral("K3y-s3cr3t-4711");

// Every record of the main logger, from any thread.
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
    // Waits until a record with this level and message arrives; false at the time-out.
    bool waitFor(Level level, const QString& message, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& r : m_records) {
                if (r.level == level && r.message == message)
                    return true;
            }
            return false;
        });
    }
    std::vector<LogRecord> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    // Messages at `level` (all levels when Level::All).
    // Waits until `count` records start with `prefix`; false at the time-out.
    bool waitForCount(const QString& prefix, int count, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            int n = 0;
            for (const auto& r : m_records)
                n += r.message.startsWith(prefix) ? 1 : 0;
            return n >= count;
        });
    }
    QStringList messages(Level level = Level::All) const
    {
        QStringList out;
        for (const auto& r : records()) {
            if (level == Level::All || r.level == level)
                out << r.message;
        }
        return out;
    }
    bool has(Level level, const QString& message) const { return messages(level).contains(message); }
    bool anyContains(const QString& part) const
    {
        for (const auto& r : records()) {
            if (r.message.contains(part) || r.thrown.contains(part))
                return true;
        }
        return false;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<LogRecord> m_records;
};

template <class S>
void reset(S& setting)
{
    setting.set(setting.defaultValue());
}

// The evaluation settings at their defaults, every list empty, the real sleeper.
inline void resetEvaluation()
{
    reset(Core::level);
    reset(Core::transferMode);
    reset(Core::dmeMODE);
    reset(Core::deviceTyp);
    reset(Core::standardType);
    reset(Core::textAndType);
    reset(Core::prioType);
    reset(Core::useAdress);
    reset(Core::concatAdress);
    reset(Core::city);
    reset(Core::useCity);
    reset(Core::useRic);
    reset(Core::ricDom);
    reset(Core::additionalGV);
    reset(Core::suchModus);
    reset(Core::cobraNull);
    reset(Core::msgSep);
    reset(EmailReceiveSettings::emStandardstichwort);
    Core::alertCodes.clear();
    Core::ricCodes.clear();
    Core::adressCodes.clear();
    Core::gruppeCodes.clear();
    Core::fahrzeugCodes.clear();
    Sleeper::install(nullptr);
}

inline std::shared_ptr<const TypeCode> type(const char* code, const char* name, const char* gruppe = "",
    const char* fahrzeug = "")
{
    return std::make_shared<const TypeCode>(QString::fromUtf8(code), QString::fromUtf8(name),
        QString::fromUtf8(gruppe), QString::fromUtf8(fahrzeug));
}
inline std::shared_ptr<const BinCode> bin(const char* code, const char* name)
{
    return std::make_shared<const BinCode>(QString::fromUtf8(code), QString::fromUtf8(name));
}
inline std::shared_ptr<const AdressCode> adr(const char* code, const char* replace, bool total)
{
    return std::make_shared<const AdressCode>(QString::fromUtf8(code), QString::fromUtf8(replace), total);
}

inline QString u(const char* s) { return QString::fromUtf8(s); }

// The delay a request carried (its body ends with "delay=N").
inline int delayOf(const ServiceRequest& r)
{
    const QByteArray body = r.body;
    const int at = body.lastIndexOf("delay=");
    return at < 0 ? -1 : body.mid(at + 6).toInt();
}
inline QList<int> delays(const QList<ServiceRequest>& requests)
{
    QList<int> out;
    for (const auto& r : requests)
        out << delayOf(r);
    return out;
}
inline QStringList bodies(const QList<ServiceRequest>& requests)
{
    QStringList out;
    for (const auto& r : requests)
        out << QString::fromUtf8(r.body);
    return out;
}

// One double for the whole test program; each test starts with no requests and "true" replies.
class ServiceEnvironment {
public:
    static ServiceDouble& service()
    {
        static ServiceDouble* const d = [] {
            auto* s = new ServiceDouble;
            if (!s->start())
                ADD_FAILURE() << "double: " << s->errorString().toStdString();
            return s;
        }();
        return *d;
    }
    // Points the sender at the double and clears its record.
    static ServiceDouble& ready()
    {
        ServiceDouble& s = service();
        Core::devMode.set(QStringLiteral("www"));
        Core::serviceDomain.set(s.domain());
        Core::serviceCaFile.set(s.caFile());
        Core::accessKey.set(accessKey);
        SentAlert::forgetEndpoint();
        s.setReplies({});
        s.clearRequests();
        return s;
    }
};

// Base fixture: settings reset, the log captured at every level.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEvaluation();
        m_log = std::make_shared<LogCapture>();
        Core::logger()->setLevel(Level::All);
        Core::logger()->addHandler(m_log);
    }
    void TearDown() override
    {
        Core::logger()->removeHandler(m_log);
        Core::logger()->setLevel(Level::Info);
        resetEvaluation();
    }
    LogCapture& log() { return *m_log; }

    std::shared_ptr<LogCapture> m_log;
};

} // namespace AlertTestKit
