// The mailbox service switched on and off from the main tab's button against a real Dovecot:
// a mail that arrives while the service is off is raised after the next switch-on, and no mail
// is raised twice across the switches.
#include "TabsKit.h"

#include "tabs/MainTab.h"
#include "widgets/Gui.h"

#include "mail/EmailService.h"
#include "mail/EmailReceive.h"
#include "net/SentAlert.h"
#include "support/Dovecot.h"
#include "support/ServiceDouble.h"

#include <QPushButton>

#include <csignal>

using namespace TabsKit;

namespace {

// A test can end with the service still on, so this fixture brings the receivers to an end before
// the base class tears down what they log into.
class MailboxButtonTest : public TabTest {
public:
    void TearDown() override
    {
        // The test below ends switched on after its third click, and a failed ASSERT may stop it
        // in either state, so the launcher is called only when the flag is set.
        if (Core::emailService.get())
            EmailService::emailServiceLauncher(true);
        EXPECT_TRUE(EmailService::waitForReceiversEnd(30000));
        // Checked after the receivers have ended, so that their last lines are searched too.
        for (const QString& secret : {Dovecot::user(), Dovecot::password()})
            EXPECT_FALSE(capture->all().contains(secret));
        TabTest::TearDown();
    }
};

QByteArray alarmMail(const QString& keyword)
{
    // Both body lines begin with the search words the test registers: B1 gives "Stichwort: B1",
    // followed by an "Ort:" line.
    return Dovecot::mail(QStringLiteral("Leitstelle <lst@example.org>"), QStringLiteral("Einsatz"),
                         QStringLiteral("Stichwort: ") + keyword + QStringLiteral("\r\nOrt: Hauptstr. 12\r\n"));
}

TEST_F(MailboxButtonTest, OnAndOffFromTheButtonLosesNoMailAndRaisesNoneTwice)
{
    // By default a write to a connection the other side has closed would end the whole process.
    // Both servers are locals of the test, so they are gone before TearDown stops the service.
    std::signal(SIGPIPE, SIG_IGN);
    Dovecot dovecot;
    ASSERT_TRUE(dovecot.start()) << s(dovecot.errorString());
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << s(service.errorString());
    Core::devMode.set(QStringLiteral("www"));
    Core::serviceDomain.set(service.domain());
    Core::serviceCaFile.set(service.caFile());
    Core::accessKey.set(QStringLiteral("Mail-K3y"));
    SentAlert::forgetEndpoint();
    // Without authentication the button only warns and starts nothing.
    Core::authed.set(true);
    Core::level.set(3);
    Core::transferMode.set(1);
    Core::emailService.set(false);
    Core::emailServiceText.set(QStringLiteral("Aktivieren"));
    Core::emailModell.set(EmailReceive::mILST1);
    Core::emailDelay.set(500);
    Core::alertCodes.clear();
    Core::adressCodes.clear();
    CodeList<SearchCode>::Vector words;
    words.push_back(std::make_shared<const SearchCode>(QStringLiteral("Stichwort:"), SearchCode::scSTICHWORT));
    words.push_back(std::make_shared<const SearchCode>(QStringLiteral("Ort:"), SearchCode::scORT));
    Core::alertEmailCodes.replace(std::move(words));
    EmailReceive::mailHost.set(QStringLiteral("localhost"));
    EmailReceive::mailPort.set(dovecot.pop3sPort());
    EmailReceive::mailStoreType.set(EmailReceive::sPOP3S);
    EmailReceive::mailUser.set(Dovecot::user());
    EmailReceive::mailPassword.set(Dovecot::password());
    EmailReceive::useAlertSender.set(false);
    EmailReceive::useEinsatzTitle.set(false);
    Core::prefs()->put(QStringLiteral("mailCaFile"), dovecot.caFile()); // read by the switch-on

    show(MainTab::build());
    QPushButton* b = Gui::jbEmailService;
    // Cuts each raw request body at the first '&', leaving its first field. In form encoding '+'
    // is a blank, so "type=+B1+" carries " B1 ".
    auto keywords = [&service] {
        QStringList out;
        for (const ServiceRequest& r : service.requests())
            out << QString::fromUtf8(r.body).section(QLatin1Char('&'), 0, 0);
        return out;
    };

    ASSERT_TRUE(dovecot.deliver(alarmMail(QStringLiteral("B1"))));
    click(b);
    EXPECT_TRUE(waitFor([b] { return b->text() == QStringLiteral("Deaktivieren"); }, 2000));
    EXPECT_EQ(s(stored(QStringLiteral("emailSerice"))), "true");
    EXPECT_EQ(s(stored(QStringLiteral("emailServiceText"))), "Deaktivieren");
    ASSERT_TRUE(service.waitForRequests(1, 15000)) << s(dovecot.log());

    click(b);
    EXPECT_TRUE(waitFor([b] { return b->text() == QStringLiteral("Aktivieren"); }, 2000));
    EXPECT_EQ(s(stored(QStringLiteral("emailSerice"))), "false");
    // B2 may be delivered only once no receiver is left, since one still finishing its round could
    // fetch it and spoil the check below.
    ASSERT_TRUE(EmailService::waitForReceiversEnd(15000));

    // Off: the mail waits in the mailbox.
    ASSERT_TRUE(dovecot.deliver(alarmMail(QStringLiteral("B2"))));
    QTest::qWait(1500);
    EXPECT_EQ(service.requests().size(), 1);
    // The one message is B2: B1 left the mailbox after it was raised.
    EXPECT_EQ(dovecot.messageCount(), 1);

    click(b);
    ASSERT_TRUE(service.waitForRequests(2, 15000));
    ASSERT_TRUE(dovecot.deliver(alarmMail(QStringLiteral("B3"))));
    ASSERT_TRUE(service.waitForRequests(3, 15000));
    QTest::qWait(1500); // further polls raise nothing again
    // The whole list is compared, so a repeated, missing or reordered mail fails here.
    EXPECT_EQ(s(keywords()), "type=+B1+ | type=+B2+ | type=+B3+");
    // POP3 removes deleted mails only when the session is closed, which can come after the request
    // has arrived, hence the wait.
    EXPECT_TRUE(waitFor([&dovecot] { return dovecot.messageCount() == 0; }, 5000));
    // Of the three clicks the first and the third switch on.
    EXPECT_EQ(eventLines().count(QStringLiteral("POP3 E-Mail Service gestartet.")), 2);
    Core::level.set(0);
    Core::authed.set(false);
}

} // namespace

int main(int argc, char** argv) { return TabsKit::runTests(argc, argv); }
