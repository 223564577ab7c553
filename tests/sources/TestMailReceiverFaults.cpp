// Faults of both receivers against a real Dovecot and the HTTPS double: a receiver superseded
// by a quick off/on that then fails, and a mail too large to read into memory.
#include "HoldingProxy.h"
#include "MailReceiveKit.h"

using namespace MailReceiveKit;

namespace {

class ReceiverFaultTest : public ReceiveTest {};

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
        EXPECT_EQ(firstAttemptKeywords(), (QStringList{"type=+S1+", "type=+S2+"}));
        EmailService::emailServiceLauncher(true);
        ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
        ASSERT_TRUE(dovecot().clearMailbox());
    }
}

// A mail above the bound is not read into memory: it is logged and stays on the server, and
// the mail beside it raises its alarm as always.
TEST_F(ReceiverFaultTest, MailTooLargeIsLeftOnTheServerUnread)
{
    QByteArray huge = alarmMail(QStringLiteral("BIG"));
    huge += QByteArray(64 * 1024 * 1024, 'x');
    for (const auto& [type, port] : {std::pair{EmailReceive::sPOP3S, dovecot().pop3sPort()},
                                     std::pair{EmailReceive::sIMAP, dovecot().imapsPort()}}) {
        SCOPED_TRACE(type.toStdString());
        log->clear();
        service().clearRequests();
        if (type == EmailReceive::sIMAP) {
            switchOn(type, port);
            ASSERT_TRUE(waitForLog(Level::Fine, QStringLiteral("Imap Starting IDLE")));
        }
        ASSERT_TRUE(dovecot().deliver(huge));
        ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("K1"))));
        if (type != EmailReceive::sIMAP) {
            switchOn(type, port);
        }
        ASSERT_TRUE(service().waitForRequests(1, 15000));
        ASSERT_TRUE(waitFor([&] { return log->messages(Level::Warning).join(QLatin1Char('|')).contains(QStringLiteral("zu groß")); },
                            10000));
        QThread::msleep(500); // a second POP3 poll: still left there, and said only once
        EXPECT_EQ(firstAttemptKeywords(), QStringList{"type=+K1+"});
        EXPECT_EQ(dovecot().messageCount(), type == EmailReceive::sIMAP ? 2 : 1);
        int warnings = 0;
        for (const QString& m : log->messages(Level::Warning))
            warnings += m.contains(QStringLiteral("Bytes zu groß; sie wird nicht gelesen und bleibt auf dem Server.")) ? 1 : 0;
        EXPECT_EQ(warnings, 1);
        EmailService::emailServiceLauncher(true);
        ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
        ASSERT_TRUE(dovecot().clearMailbox());
    }
}

// A POP3 mail that is one attachment (a fax as one PDF) goes to the evaluator in its text
// form, so with `AllEmails` on it raises an alarm; like every mail read, it is deleted.
TEST_F(ReceiverFaultTest, Pop3MailThatIsOnlyAPdfIsEvaluated)
{
    const QByteArray fax = Dovecot::mail(QStringLiteral("fax@leitstelle.example"), QStringLiteral("Fax"),
                                         QStringLiteral("%PDF-1.4\r\n1 0 obj << >> endobj\r\n%%EOF\r\n"),
                                         "application/pdf; name=fax.pdf");
    for (bool all : {true, false}) {
        SCOPED_TRACE(all ? "AllEmails on" : "AllEmails off");
        log->clear();
        service().clearRequests();
        EmailReceive::allEmails.set(all);
        ASSERT_TRUE(dovecot().deliver(fax));
        switchOn(EmailReceive::sPOP3S, dovecot().pop3sPort());
        ASSERT_TRUE(waitFor([] { return dovecot().messageCount() == 0; }, 10000));
        if (all) {
            ASSERT_TRUE(service().waitForRequests(1, 15000));
        }
        QThread::msleep(300);
        EXPECT_EQ(firstAttemptKeywords().size(), all ? 1 : 0);
        EXPECT_TRUE(log->hasStart(Level::Fine, QStringLiteral("Text: [application/pdf, ")));
        EXPECT_EQ(log->hasStart(Level::Info, QStringLiteral("E-Mail empfangen, die keinen Alarm auslöste")), !all);
        EmailService::emailServiceLauncher(true);
        ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
    }
    EmailReceive::allEmails.set(false);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
