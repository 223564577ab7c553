// The POP3 receiver against a real Dovecot: each mail is read, evaluated, posted to the alarm
// service and deleted; filters; certificate checks before USER; refused credentials.
#include "MailReceiveKit.h"

#include "support/FakeMailServer.h"

#include <QByteArrayList>
#include <QMap>


using namespace MailReceiveKit;

namespace {

// Drives the mail receiver through its POP3 modes and judges it from both ends: by the requests
// that reach the alarm service and by what the mail server logged, kept or lost. A test sets the
// global settings, has mail delivered, calls switchOn and waits for a visible effect. It then
// switches off and waits for the receiver's end, unless the receiver has to end by itself, and
// only after that checks what a running receiver could still change. Dovecot plays the ordinary
// server, a scripted server the broken connection, and a map in memory the settings store.
class Pop3Test : public ReceiveTest {};

// A scripted POP3 server for what Dovecot will not do on demand: it serves a fixed mailbox and
// drops the first session when the client asks for message `dropAtRetr`.
class FakePop3 {
public:
    // `dropAtRetr` is a message number as the client sends it, counted from 1; a number outside
    // the mailbox never drops a session. The handler captures `this`, so the object must stay
    // where it was built while the server runs.
    FakePop3(QByteArrayList mails, int dropAtRetr)
        : m_mails(std::move(mails))
        , m_dropAt(dropAtRetr)
        , m_server("+OK fake ready\r\n", [this](auto& s, const QByteArray& cmd) { return reply(s, cmd); })
    {
    }
    int port() const { return m_server.port(); }
    std::vector<QByteArrayList> sessions() const { return m_server.sessions(); }

private:
    // Answers one command line; returning false ends the session. The script keeps no state
    // between commands, so a second session finds the same mailbox as the first.
    bool reply(FakeMailServer::Session& s, const QByteArray& cmd)
    {
        const QByteArray verb = cmd.split(' ').value(0).toUpper();
        // A missing argument gives 0: "RETR 3" yields 3, "QUIT" yields 0. No message has number 0,
        // so a bare RETR fails the range check below.
        const int arg = cmd.split(' ').value(1).toInt();
        // DELE is only acknowledged. The mails stay listed for the next session, which is what a
        // POP3 client finds after a session that ended without QUIT.
        if (verb == "USER" || verb == "PASS" || verb == "NOOP" || verb == "DELE") {
            s.say("+OK\r\n");
        } else if (verb == "LIST") {
            QByteArray r = "+OK\r\n";
            for (int i = 0; i < m_mails.size(); ++i)
                r += QByteArray::number(i + 1) + " " + QByteArray::number(m_mails[i].size()) + "\r\n";
            s.say(r + ".\r\n");
        } else if (verb == "UIDL") {
            QByteArray r = "+OK\r\n";
            // The ids depend on the position alone, so message 1 is uid-1 in every session. That
            // lets a client recognise after a reconnect what it has already fetched.
            for (int i = 0; i < m_mails.size(); ++i)
                r += QByteArray::number(i + 1) + " uid-" + QByteArray::number(i + 1) + "\r\n";
            s.say(r + ".\r\n");
        } else if (verb == "RETR" && arg >= 1 && arg <= m_mails.size()) {
            // Only the first session breaks, and it does so without any answer to the RETR. With
            // `m_dropAt` 3, messages 1 and 2 are served, the third request ends the session, and
            // the next session serves message 3 normally.
            if (s.index() == 0 && arg == m_dropAt)
                return false; // the line goes dead in the middle of the poll
            // The line break before the dot puts the end mark on a line of its own even when the
            // mail does not end with one.
            s.say("+OK\r\n" + m_mails[arg - 1] + "\r\n.\r\n");
        } else if (verb == "QUIT") {
            s.say("+OK bye\r\n");
            return false;
        } else {
            // Optional commands such as CAPA end here, as does a RETR outside the mailbox. The
            // session goes on, so a client can fall back to plain USER and PASS.
            s.say("-ERR unknown\r\n");
        }
        return true;
    }

    QByteArrayList m_mails;
    int m_dropAt;
    FakeMailServer m_server; // last: its thread starts once the script's data stands
};

TEST_F(Pop3Test, MailOverPop3AndPop3sIsPostedAndDeleted)
{
    for (const auto& [type, port] : {std::pair{EmailReceive::sPOP3, dovecot().pop3Port()},
                                     std::pair{EmailReceive::sPOP3S, dovecot().pop3sPort()}}) {
        SCOPED_TRACE(type.toStdString());
        // Without this the request of the POP3 round would already satisfy the wait of the POP3S
        // round.
        service().clearRequests();
        ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("B3"))));
        switchOn(type, port);
        ASSERT_TRUE(service().waitForRequests(1, 15000)) << dovecot().log().toStdString();
        // The evaluated value has a blank on either side, and form encoding writes a blank as "+",
        // so " B3 " arrives as "+B3+". Comparing the whole list also proves that there was just
        // one post.
        EXPECT_EQ(posts(), QStringList{QStringLiteral("type=+B3+&text=&address=+Hauptstr.+12+&delay=0")});
        // POP3 removes mails only when the session ends with QUIT, which can come after the post,
        // so the empty mailbox has to be waited for.
        EXPECT_TRUE(waitFor([] { return dovecot().messageCount() == 0; }, 5000));
        EXPECT_TRUE(events().contains(QStringLiteral("POP3 E-Mail Service gestartet.")));
        EmailService::emailServiceLauncher(true);
        // The old receiver must be gone before the next round, or it could fetch the mail meant
        // for the other store type.
        EXPECT_TRUE(EmailService::waitForReceiversEnd(10000));
        EXPECT_EQ(Core::emailServiceText.get(), QStringLiteral("Aktivieren"));
    }
}

TEST_F(Pop3Test, PollThatFailsHalfWayRaisesNoAlarmTwiceAndDeletesNothing)
{
    // The first session gets mails 1 and 2 and breaks at 3. The second has to fetch only mail 3,
    // yet delete all three.
    FakePop3 server({alarmMail(QStringLiteral("B1")), alarmMail(QStringLiteral("B2")), alarmMail(QStringLiteral("B3"))}, 3);
    EmailReceive::mailHost.set(QStringLiteral("127.0.0.1"));
    switchOn(EmailReceive::sPOP3, server.port());
    ASSERT_TRUE(service().waitForRequests(3, 15000));
    // The third post can arrive before the second session has sent its DELE and QUIT. The size is
    // tested first because index 1 exists only after the reconnect.
    ASSERT_TRUE(waitFor([&] { return server.sessions().size() >= 2 && server.sessions()[1].contains("QUIT"); }, 10000));
    EmailService::emailServiceLauncher(true);
    ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));

    QStringList keywords;
    // Keeps the part before the first "&", so "type=+B1+&text=..." becomes "type=+B1+".
    for (const QString& p : posts())
        keywords << p.section(QLatin1Char('&'), 0, 0);
    keywords.sort(); // each mail is evaluated on a thread of its own: the posts come in any order
    EXPECT_EQ(keywords, (QStringList{"type=+B1+", "type=+B2+", "type=+B3+"}));
    const auto sessions = server.sessions();
    EXPECT_FALSE(sessions[0].contains("QUIT")) << "a failed poll must not commit its deletions";
    // Mails 1 and 2 need their DELE again: the first session never reached QUIT, so they are still
    // in the mailbox.
    EXPECT_TRUE(sessions[1].contains("DELE 1") && sessions[1].contains("DELE 2") && sessions[1].contains("DELE 3"));
    EXPECT_FALSE(sessions[1].contains("RETR 1")) << "already handed over";
    EXPECT_TRUE(log->hasStart(Level::Info, QStringLiteral("Ein Fehler ist bei der Nachrichtenübertragung aufgetreten, "
                                                          "starte den E-Mail Service neu! ")));
}

TEST_F(Pop3Test, SenderAndSubjectFilters)
{
    // Both filters are on, and each mail meets a different fate: F1 has the wrong sender, F2 the
    // right sender but the wrong subject, F3 passes both. F3 also shows that the sender is
    // searched for the text, since a display name stands around its address.
    EmailReceive::useAlertSender.set(true);
    EmailReceive::alertSender.set(QStringLiteral("@leitstelle.example"));
    EmailReceive::useEinsatzTitle.set(true);
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("F1"), QStringLiteral("spam@example.org"))));
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("F2"), QStringLiteral("ils@leitstelle.example"),
                                            QStringLiteral("Wochenbericht"))));
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("F3"), QStringLiteral("ILS <ils@leitstelle.example>"),
                                            QStringLiteral("Einsatz 4711"))));
    switchOn(EmailReceive::sPOP3S, dovecot().pop3sPort());
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    ASSERT_TRUE(waitFor([] { return dovecot().messageCount() == 0; }, 5000)) << "filtered mail is deleted too";
    EmailService::emailServiceLauncher(true);
    ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
    // Counted only after the receiver's end; the wait for one request would not notice a second
    // that came later.
    EXPECT_EQ(posts().size(), 1);
    EXPECT_TRUE(posts().value(0).startsWith(QStringLiteral("type=+F3+")));
    EXPECT_TRUE(log->has(Level::Info, QStringLiteral("POP Alarm nicht ausgelöst da E-Mailabsender spam@example.org "
                                                     "nicht @leitstelle.example enthält.")));
    EXPECT_TRUE(log->has(Level::Info, QStringLiteral("POP Alarm nicht ausgelöst da E-Mailbetreff Wochenbericht nicht "
                                                     "Einsatz enthält.")));
    EXPECT_EQ(countLog(Level::Info, QStringLiteral("E-Mail empfangen, die keinen Alarm auslöste")), 2);
}

// The certificate is judged before the user name is sent: Dovecot sees no login attempt.
TEST_F(Pop3Test, UntrustedServerIsRefusedBeforeUser)
{
    for (const UntrustedServer& c : untrustedServers()) {
        SCOPED_TRACE(c.name);
        log->clear();
        // The server log keeps growing, so each round remembers where it began and reads only what
        // was added since. Login lines of earlier rounds would otherwise fail the checks below.
        const qsizetype logStart = dovecot().log().size();
        EmailReceive::mailHost.set(c.host);
        EmailReceive::mailCaFile.set(c.ca);
        ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("X1"))));
        switchOn(EmailReceive::sPOP3S, dovecot().pop3sPort());
        // Nothing switches the service off here: the receiver has to end by itself once it has
        // refused the certificate.
        ASSERT_TRUE(EmailService::waitForReceiversEnd(15000));
        EXPECT_TRUE(log->hasStart(Level::Warning, QStringLiteral("Ein SSL Fehler ist aufgetreten. E-Mail Service beendet")));
        EXPECT_EQ(sslWarnings(c.why), 1) << log->all().toStdString();
        EXPECT_FALSE(Core::emailService.get());
        EXPECT_EQ(Core::emailServiceText.get(), QStringLiteral("Aktivieren"));
        // That a login line is absent means something only when the server has finished logging
        // this connection, hence the wait for its closing line.
        ASSERT_TRUE(waitFor([&] { return dovecot().log().mid(logStart).contains(QStringLiteral("Disconnected")); }, 5000));
        const QString serverLog = dovecot().log().mid(logStart);
        EXPECT_FALSE(serverLog.contains(QStringLiteral("Login:"))) << serverLog.toStdString();
        EXPECT_FALSE(serverLog.contains(QStringLiteral("auth failed"))) << serverLog.toStdString();
        EXPECT_TRUE(service().requests().isEmpty());
        EXPECT_EQ(dovecot().messageCount(), 1);
        // The next round delivers one mail and again expects a count of exactly 1.
        ASSERT_TRUE(dovecot().clearMailbox());
    }
}

// A refused password starts the procedure over after the pause (without the poll pause); one
// with a line break is not even sent.
TEST_F(Pop3Test, RefusedPasswordRestartsTheProcedure)
{
    struct Case {
        const char* name;
        QString password;
        QString reason;
        // Decides whether Dovecot must have logged a failed authentication or must have seen none.
        bool reachesServer;
    };
    // The second password is the right one with a line break behind it. If it were sent, "DELE 1"
    // would go out as a command of its own; the mail still counted at the end shows that it was
    // not.
    for (const Case& c : {Case{"wrong password", QStringLiteral("falsch"), QStringLiteral("Anmeldung fehlgeschlagen"), true},
                          Case{"line break", Dovecot::password() + QStringLiteral("\r\nDELE 1"),
                               QStringLiteral("Benutzername oder Passwort"), false}}) {
        SCOPED_TRACE(c.name);
        log->clear();
        const qsizetype logStart = dovecot().log().size();
        EmailReceive::mailPassword.set(c.password);
        ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("X2"))));
        switchOn(EmailReceive::sPOP3, dovecot().pop3Port());
        // The start message appears once per run of the procedure, so a second one proves the
        // restart.
        ASSERT_TRUE(waitFor([&] { return countLog(Level::Info, QStringLiteral("POP3 E-Mail Service gestartet.")) >= 2; },
                            15000));
        EmailService::emailServiceLauncher(true);
        ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
        // At least one, not exactly one: the restarts go on until the switch-off, and their number
        // depends on timing.
        EXPECT_GE(countLog(Level::Info, QStringLiteral("Ein Fehler ist bei der Nachrichtenübertragung aufgetreten, "
                                                       "starte den E-Mail Service neu! ") + c.reason),
                  1);
        EXPECT_FALSE(log->hasStart(Level::Fine, QStringLiteral("er ie 1 sleeping"))) << "a restart skips the poll pause";
        // Gives Dovecot time to write its log. There is no line to wait for, because the line
        // break case expects none.
        QThread::msleep(200);
        const QString serverLog = dovecot().log().mid(logStart);
        EXPECT_EQ(serverLog.contains(QStringLiteral("auth failed")), c.reachesServer) << serverLog.toStdString();
        EXPECT_FALSE(serverLog.contains(QStringLiteral("Login:")));
        EXPECT_EQ(dovecot().messageCount(), 1);
        ASSERT_TRUE(dovecot().clearMailbox());
    }
}

TEST_F(Pop3Test, SwitchingOffDuringThePauseEndsTheThreadWithoutAnotherPoll)
{
    Sleeper::install(std::make_shared<SteadySleeper>(1.0));
    // 600000 ms are ten minutes, far beyond the 5000 ms allowed below, so the thread can end in
    // time only if the switch-off interrupts its pause.
    Core::emailDelay.set(600000);
    switchOn(EmailReceive::sPOP3, dovecot().pop3Port());
    ASSERT_TRUE(waitFor([&] { return dovecot().log().contains(QStringLiteral("pop3(tessuser)")); }, 10000));
    // Time for the poll to finish, so that the switch-off meets the thread in its pause and not in
    // its session.
    QThread::msleep(200);
    EmailService::emailServiceLauncher(true);
    EXPECT_TRUE(EmailService::waitForReceiversEnd(5000)) << "the ten-minute pause must end at the switch-off";
    EXPECT_TRUE(log->has(Level::Fine, QStringLiteral("er ie 1 sleeping Pause unterbrochen")));
    EXPECT_EQ(countLog(Level::Info, QStringLiteral("POP3 E-Mail Service gestartet.")), 1);
}

// Settings written through to the store, for checking what the switch stores.
class MemoryPreferences : public Preferences {
public:
    QString get(const QString& key, const QString& def) override { return m_values.value(key, def); }
    void put(const QString& key, const QString& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    QStringList keys() override { return m_values.keys(); }

private:
    QMap<QString, QString> m_values;
};

TEST_F(Pop3Test, SwitchStoresItsStateAndAnUnknownStoreTypeReceivesNothing)
{
    MemoryPreferences prefs;
    prefs.put(QString::fromLatin1(EmailReceive::mailCaFile.key()), dovecot().caFile());
    // Emptied before the store is attached, so the empty value is not written over the entry just
    // put there. The path can then come back only by being read at switch-on.
    EmailReceive::mailCaFile.set(QString());
    SettingStore::setNode(&prefs);
    std::vector<QString> captions;
    UiHooks::emailServiceButtonText.set([&](const QString& t) { captions.push_back(t); });

    // A stop by the receiver itself (untrusted server) switches off and stores it.
    EmailReceive::mailHost.set(QStringLiteral("127.0.0.2"));
    switchOn(EmailReceive::sPOP3S, dovecot().pop3sPort());
    EXPECT_EQ(EmailReceive::mailCaFile.get(), dovecot().caFile()) << "read from the store at switch-on";
    ASSERT_TRUE(EmailService::waitForReceiversEnd(15000));
    // The key must be spelled exactly like this. The empty default tells a missing entry from a
    // stored "false".
    EXPECT_EQ(prefs.get(QStringLiteral("emailSerice"), QString()), QStringLiteral("false"));
    EXPECT_EQ(prefs.get(QStringLiteral("emailServiceText"), QString()), QStringLiteral("Aktivieren"));
    // Exactly two captions: one from switching on, one from the receiver's own stop. They are read
    // after its end, when it can add no more.
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("Deaktivieren"), QStringLiteral("Aktivieren")}));

    // Store types are compared exactly: "IMAP" is none of them; the thread ends, the switch stays on.
    EmailReceive::mailHost.set(QStringLiteral("localhost"));
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("U1"))));
    switchOn(QStringLiteral("IMAP"), dovecot().imapsPort());
    ASSERT_TRUE(EmailService::waitForReceiversEnd(15000));
    EXPECT_TRUE(log->has(Level::Warning, QStringLiteral("StoreType muss entweder pop3, pop3s oder imap sein!")));
    EXPECT_TRUE(Core::emailService.get());
    EXPECT_EQ(captions.back(), QStringLiteral("Deaktivieren"));
    EXPECT_TRUE(service().requests().isEmpty());

    // The switch was still on although the thread had ended, so the test turns it off itself. The
    // store and the hook refer to local objects and are detached before these go out of scope.
    EmailService::emailServiceLauncher(true);
    SettingStore::setNode(nullptr);
    UiHooks::emailServiceButtonText.clear();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
