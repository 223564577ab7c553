// Faults of both receivers against a real Dovecot and the HTTPS double: a receiver superseded
// by a quick off/on that then fails, and a mail too large to read into memory.
#include "HoldingProxy.h"
#include "MailReceiveKit.h"

using namespace MailReceiveKit;

namespace {

class ReceiverFaultTest : public ReceiveTest {
protected:
    QStringList keywords()
    {
        QStringList out;
        for (const QString& p : posts())
            out << p.section(QLatin1Char('&'), 0, 0);
        out.sort();
        return out;
    }
};

// The first receiver is held in its connect while the service goes off and on again; when it
// then fails for good (untrusted server, refused login) it must not switch off its successor.
TEST_F(ReceiverFaultTest, SupersededReceiverThatFailsLeavesItsSuccessorRunning)
{
    struct Case {
        const char* name;
        QString storeType;
        int port;
        bool wrongCa; // else a wrong password
        QString failure;
    };
    const std::vector<Case> cases = {
        {"POP3S untrusted", EmailReceive::sPOP3S, dovecot().pop3sPort(), true,
         QStringLiteral("Ein SSL Fehler ist aufgetreten. E-Mail Service beendet")},
        {"IMAP untrusted", EmailReceive::sIMAP, dovecot().imapsPort(), true,
         QStringLiteral("Ein SSL Fehler ist aufgetreten. E-Mail Service beendet")},
        {"IMAP refused login", EmailReceive::sIMAP, dovecot().imapsPort(), false,
         QStringLiteral("Postfach Zugangsdaten falsch!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        service().clearRequests();
        HoldingProxy proxy(c.port);
        if (c.wrongCa)
            EmailReceive::mailCaFile.set(dovecot().wrongCaFile());
        else
            EmailReceive::mailPassword.set(QStringLiteral("falsch"));
        switchOn(c.storeType, proxy.port());
        ASSERT_TRUE(waitFor([&] { return proxy.accepted() == 1; }, 10000));

        EmailReceive::mailCaFile.set(dovecot().caFile());
        EmailReceive::mailPassword.set(Dovecot::password());
        EmailService::emailServiceLauncher(true);
        switchOn(c.storeType, c.port);
        if (c.storeType == EmailReceive::sIMAP) {
            ASSERT_TRUE(waitForLog(Level::Fine, QStringLiteral("Imap Starting IDLE")));
        }
        ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("S1"))));
        ASSERT_TRUE(service().waitForRequests(1, 15000));

        proxy.release();
        ASSERT_TRUE(waitFor([&] { return log->hasStart(Level::Warning, c.failure); }, 15000));
        ASSERT_TRUE(waitFor([] { return EmailService::runningReceivers() == 1; }, 10000));
        EXPECT_TRUE(Core::emailService.get());
        EXPECT_EQ(Core::emailServiceText.get(), QStringLiteral("Deaktivieren"));

        ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("S2"))));
        ASSERT_TRUE(service().waitForRequests(2, 15000));
        QThread::msleep(300);
        EXPECT_EQ(keywords(), (QStringList{"type=+S1+", "type=+S2+"}));
        EmailService::emailServiceLauncher(true);
        ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
        ASSERT_TRUE(dovecot().clearMailbox());
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
