#pragma once
// Shared set-up of the mailbox tests: a real Dovecot and the HTTPS double for the whole test
// program, the receiver's settings pointed at them, a log capture, the event lines, and waits
// that end as soon as what they wait for has happened.
#include "MailTestKit.h"

#include "mail/EmailService.h"
#include "mail/EmailReceive.h"

#include "base/Core.h"
#include "base/Sleeper.h"
#include "hooks/UiHooks.h"
#include "net/SentAlert.h"
#include "support/Dovecot.h"
#include "support/ServiceDouble.h"

#include <QDateTime>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

namespace MailReceiveKit {

inline ServiceDouble& service()
{
    static ServiceDouble* const d = [] {
        auto* s = new ServiceDouble;
        if (!s->start())
            ADD_FAILURE() << "double: " << s->errorString().toStdString();
        return s;
    }();
    return *d;
}

inline Dovecot& dovecot()
{
    static Dovecot* const d = [] {
        auto* s = new Dovecot;
        if (!s->start())
            ADD_FAILURE() << "dovecot: " << s->errorString().toStdString();
        std::atexit([] { delete &dovecot(); }); // stops it and removes its folder
        return s;
    }();
    return *d;
}

// Polls `done` every 20 ms until it holds or `ms` have passed.
inline bool waitFor(const std::function<bool()>& done, int ms)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + ms;
    while (!done()) {
        if (QDateTime::currentMSecsSinceEpoch() > deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Servers whose certificate must be refused before any login, each with its reason.
struct UntrustedServer {
    const char* name;
    QString host;
    QString ca;
    QString why; // in the warning that stops the service
};
inline std::vector<UntrustedServer> untrustedServers()
{
    return {{"wrong CA", QStringLiteral("localhost"), dovecot().wrongCaFile(), QStringLiteral("issuer is unknown")},
            {"wrong host name", QStringLiteral("127.0.0.2"), dovecot().caFile(), QStringLiteral("does not match")},
            {"expired", QStringLiteral("127.0.0.3"), dovecot().caFile(), QStringLiteral("expired")},
            {"CA file missing", QStringLiteral("localhost"), dovecot().caFile() + QStringLiteral(".weg"),
             QStringLiteral("CA-Datei nicht lesbar")}};
}

class ReceiveTest : public MailTestKit::MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN);
        ServiceDouble& s = service();
        ASSERT_TRUE(s.isRunning());
        ASSERT_TRUE(dovecot().isRunning());
        ASSERT_TRUE(dovecot().clearMailbox());
        Core::devMode.set("www");
        Core::serviceDomain.set(s.domain());
        Core::serviceCaFile.set(s.caFile());
        Core::accessKey.set(QStringLiteral("Mail-K3y-4711"));
        SentAlert::forgetEndpoint();
        s.setReplies({});
        s.clearRequests();
        Core::level.set(3);
        Core::transferMode.set(1);
        Core::standardType.set("Alarm!");
        Core::textAndType.set(false);
        Core::useAdress.set(false);
        Core::alertCodes.clear();
        Core::adressCodes.clear();
        // Pauses at a hundredth: the 10 s restart takes 100 ms, the 500 s keep-alive 5 s.
        Sleeper::install(std::make_shared<SteadySleeper>(0.01));

        // By name: Dovecot shows the certificate for it only to a client that sends the name (SNI).
        EmailReceive::mailHost.set(QStringLiteral("localhost"));
        EmailReceive::mailUser.set(Dovecot::user());
        EmailReceive::mailPassword.set(Dovecot::password());
        EmailReceive::mailCaFile.set(dovecot().caFile());
        EmailReceive::useAlertSender.set(false);
        EmailReceive::alertSender.set(QString());
        EmailReceive::useEinsatzTitle.set(false);
        EmailReceive::einsatzTitle.set(QStringLiteral("Einsatz"));
        Core::emailModell.set(EmailReceive::mILST1);
        Core::emailDelay.set(20000);
        Core::imapProtocol.set(QStringLiteral("imaps"));
        MailTestKit::setWords({{"Stichwort:", 1}, {"Ort:", 2}});
        UiHooks::ereignis.set([this](const QString& t) {
            std::lock_guard lock(m_eventsMutex);
            m_events << t;
        });
    }

    void TearDown() override
    {
        if (Core::emailService.get())
            EmailService::emailServiceLauncher(true);
        EXPECT_TRUE(EmailService::waitForReceiversEnd(30000));
        // Neither the user name nor the password reaches any log line.
        for (Level l : {Level::Finest, Level::Finer, Level::Fine, Level::Config, Level::Info, Level::Warning,
                        Level::Severe})
            for (const QString& m : log->messages(l)) {
                EXPECT_FALSE(m.contains(Dovecot::user())) << m.toStdString();
                EXPECT_FALSE(m.contains(Dovecot::password())) << m.toStdString();
            }
        UiHooks::ereignis.clear();
        Sleeper::install(nullptr);
        Core::level.set(0);
        MailTest::TearDown();
    }

    void switchOn(const QString& storeType, int port)
    {
        EmailReceive::mailStoreType.set(storeType);
        EmailReceive::mailPort.set(port);
        EmailService::emailServiceLauncher(false);
    }
    bool waitForLog(Level level, const QString& start, int ms = 15000)
    {
        return waitFor([&] { return log->hasStart(level, start); }, ms);
    }
    // Warnings that the service stopped on an untrusted server, for the reason `why`.
    int sslWarnings(const QString& why) const
    {
        int n = 0;
        for (const QString& m : log->messages(Level::Warning))
            n += m.startsWith(QStringLiteral("Ein SSL Fehler ist aufgetreten. E-Mail Service beendet")) && m.contains(why);
        return n;
    }
    int countLog(Level level, const QString& start) const
    {
        int n = 0;
        for (const QString& m : log->messages(level))
            n += m.startsWith(start) ? 1 : 0;
        return n;
    }
    // Bodies of the posts the double received so far.
    QStringList posts()
    {
        QStringList out;
        for (const ServiceRequest& r : service().requests())
            out << QString::fromUtf8(r.body);
        return out;
    }
    // The keywords ("type=...") of the first attempts, sorted: a retry of one alarm (a slow
    // reply under load) is not counted as a second alarm.
    QStringList firstAttemptKeywords()
    {
        QStringList out;
        for (const QString& p : posts())
            if (p.endsWith(QStringLiteral("&delay=0")))
                out << p.section(QLatin1Char('&'), 0, 0);
        out.sort();
        return out;
    }
    QStringList events()
    {
        std::lock_guard lock(m_eventsMutex);
        return m_events;
    }
    static QByteArray alarmMail(const QString& keyword, const QString& from = QStringLiteral("Leitstelle <lst@example.org>"),
                                const QString& subject = QStringLiteral("Einsatz"))
    {
        return Dovecot::mail(from, subject, QStringLiteral("Stichwort: ") + keyword + QStringLiteral("\r\nOrt: Hauptstr. 12\r\n"));
    }

private:
    std::mutex m_eventsMutex;
    QStringList m_events;
};

} // namespace MailReceiveKit
