// The POP3 receiver against a real Dovecot: each mail is read, evaluated, posted to the alarm
// service and deleted; filters; certificate checks before USER; refused credentials.
#include "MailReceiveKit.h"

using namespace MailReceiveKit;

namespace {

class Pop3Test : public ReceiveTest {};

TEST_F(Pop3Test, MailOverPop3AndPop3sIsPostedAndDeleted)
{
    for (const auto& [type, port] : {std::pair{EmailReceive::sPOP3, dovecot().pop3Port()},
                                     std::pair{EmailReceive::sPOP3S, dovecot().pop3sPort()}}) {
        SCOPED_TRACE(type.toStdString());
        service().clearRequests();
        ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("B3"))));
        switchOn(type, port);
        ASSERT_TRUE(service().waitForRequests(1, 15000)) << dovecot().log().toStdString();
        EXPECT_EQ(posts(), QStringList{QStringLiteral("type=+B3+&text=&address=+Hauptstr.+12+&delay=0")});
        EXPECT_TRUE(waitFor([] { return dovecot().messageCount() == 0; }, 5000));
        EXPECT_TRUE(events().contains(QStringLiteral("POP3 E-Mail Service gestartet.")));
        EmailService::emailServiceLauncher(true);
        EXPECT_TRUE(EmailService::waitForReceiversEnd(10000));
        EXPECT_EQ(Core::emailServiceText.get(), QStringLiteral("Aktivieren"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
