#pragma once
// Shared fixture of the evaluator and send-rule tests: settings back to their defaults, small
// code lists, a log capture and the HTTPS double of the alarm service.
#include "alert/AlertParser.h"
#include "base/Core.h"
#include "base/Sleeper.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/SentAlert.h"
#include "support/LogCapture.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace AlertTestKit {

inline const QString accessKey = QStringLiteral("K3y-s3cr3t-4711");

using ::LogCapture;

// Every setting at its default (the sender still pointed at the double when one runs, with the
// station's key), every list empty, the real sleeper.
inline void resetEvaluation()
{
    SettingsTable::resetToDefaults();
    ServiceTest::pointSenderAtService();
    Core::accessKey.set(accessKey);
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

// Base fixture: settings reset, the log captured at every level. Tests that send take the
// double of the alarm service from ServiceTest::ready().
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEvaluation();
        m_log = std::make_unique<ScopedLogCapture>();
    }
    void TearDown() override
    {
        m_log.reset();
        resetEvaluation();
    }
    LogCapture& log() { return **m_log; }

    std::unique_ptr<ScopedLogCapture> m_log;
};

} // namespace AlertTestKit
