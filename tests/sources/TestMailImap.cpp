// The IMAP receiver against a real Dovecot: IDLE wakes on new mail, the keep-alive NOOP and a
// reconnect lose nothing, mail is never marked read, untrusted servers and refused logins stop
// the service; a scripted server ends IDLE with BYE.
#include "MailReceiveKit.h"
#include "ScriptedImaps.h"

#include <QTemporaryDir>

#include "support/FakeMailServer.h"

#include <thread>

using namespace MailReceiveKit;

namespace {

// Fixture for the receiver tests. Most of them follow one pattern: switch on, wait until the
// receiver is in IDLE, deliver mail, then compare what was posted to the alarm service. The wait
// matters, because mail already in the mailbox at the start raises no alarm.
class ImapTest : public ReceiveTest {
protected:
    // Host, CA file, password and model have to be set before this call. Tests with a server of
    // their own call switchOn with that server's port instead.
    void switchOnImap() { switchOn(EmailReceive::sIMAP, dovecot().imapsPort()); }
    // The receiver has connected, looked at the mailbox and is waiting in IDLE.
    bool waitForIdle() { return waitForLog(Level::Fine, QStringLiteral("Imap Starting IDLE")); }
};

TEST_F(ImapTest, IdleWakesOnNewMailWhichIsPostedAndStaysUnread)
{
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("ALT")))); // there before the start: not an alarm
    EmailReceive::useAlertSender.set(true);
    EmailReceive::alertSender.set(QStringLiteral("lst@example.org"));
    switchOnImap();
    ASSERT_TRUE(waitForIdle()) << dovecot().log().toStdString();
    // Switched on while the receiver is already waiting, and F8 is still turned away for its
    // subject: the setting takes effect without a restart.
    EmailReceive::useEinsatzTitle.set(true);
    // Three mails that must not raise an alarm, each for another reason: wrong sender, wrong
    // subject, and no search word although sender and subject fit. Only B3 passes all of these
    // checks.
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("F9"), QStringLiteral("werbung@example.org"))));
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("F8"), QStringLiteral("lst@example.org"), QStringLiteral("Info"))));
    ASSERT_TRUE(dovecot().deliver(Dovecot::mail(QStringLiteral("lst@example.org"), QStringLiteral("Einsatz"), QStringLiteral("Probealarm"))));
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("B3"))));
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    ASSERT_TRUE(waitForLog(Level::Info, QStringLiteral("E-Mail: Alarm wurde nicht ausgelöst da der Absender "
                                                       "werbung@example.org nicht lst@example.org enthielt.")));
    ASSERT_TRUE(waitForLog(Level::Info, QStringLiteral("E-Mail: Alarm wurde nicht ausgelöst da der Betreff Info nicht "
                                                       "Einsatz enthielt.")));
    // A missing post cannot be waited for; the pause gives a wrong extra one time to arrive before
    // the list is compared.
    QThread::msleep(300);
    // The whole list is compared, so a second post would fail too. The body is form-encoded:
    // "+B3+" is the keyword with a blank on both sides.
    EXPECT_EQ(posts(), QStringList{QStringLiteral("type=+B3+&text=&address=+Hauptstr.+12+&delay=0")});
    EXPECT_TRUE(events().contains(QStringLiteral("IMAP: Neue Nachricht.")));
    EXPECT_TRUE(events().contains(QStringLiteral("E-Mail empfangen, die keinen Alarm auslöste, da kein Suchwort gefunden "
                                                 "wurde. Von: lst@example.org Betreff: Einsatz")));
    // ALT from before the start and the four delivered afterwards.
    EXPECT_EQ(dovecot().messageCount(), 5) << "IMAP deletes nothing";
    EXPECT_EQ(dovecot().seenCount(), 0) << "IMAP marks nothing read";
    // The argument is the current state: true switches the service off, false switches it on.
    EmailService::emailServiceLauncher(true);
    ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
    EXPECT_TRUE(log->has(Level::Info, QStringLiteral("E-Mail Imap beendet.")));
}

TEST_F(ImapTest, MailAfterTheKeepAliveNoopIsStillSeen)
{
    switchOnImap();
    ASSERT_TRUE(waitForIdle());
    // 500 s at a hundredth.
    ASSERT_TRUE(waitForLog(Level::Fine, QStringLiteral("Mache ein NOOP um die Verbindung am Leben zu halten."), 20000));
    // The NOOP ended the first IDLE. Delivering only after the second has begun makes sure that
    // the mail arrives behind the keep-alive and not before it.
    ASSERT_TRUE(waitForLog(Level::Fine, QStringLiteral("Imap 2 Starting IDLE")));
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("N1"))));
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    EXPECT_TRUE(posts().value(0).startsWith(QStringLiteral("type=+N1+")));
    // Without these two checks the test would also pass if the NOOP had broken the connection and
    // a restart had picked the mail up.
    EXPECT_FALSE(log->hasStart(Level::Severe, QStringLiteral("Unerwarteter Fehler während des NOOP")));
    EXPECT_FALSE(log->hasStart(Level::Info, QStringLiteral("Ein Fehler ist aufgetreten")));
}

TEST_F(ImapTest, MailArrivingWhileReconnectingIsStillEvaluatedOnce)
{
    switchOnImap();
    ASSERT_TRUE(waitForIdle());
    // A first mail ends the first IDLE: the connection drop then comes in the IDLE loop.
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("R0"))));
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    ASSERT_TRUE(waitForLog(Level::Fine, QStringLiteral("Imap 2 Starting IDLE")));
    // The connection is cut and R1 delivered right behind it, so the mail can arrive while no
    // session is open. It must not be taken for old mail when the receiver connects again.
    ASSERT_TRUE(dovecot().kick());
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("R1"))));
    ASSERT_TRUE(service().waitForRequests(2, 15000));
    // The restart must have happened, and the new connection must be waiting in IDLE, before R2 is
    // sent; R2 then tests ordinary operation after the reconnect.
    ASSERT_TRUE(waitFor([&] { return countLog(Level::Info, QStringLiteral("IMAP Email Service gestartet.")) >= 2; }, 10000));
    ASSERT_TRUE(waitFor([&] { return countLog(Level::Fine, QStringLiteral("Imap Starting IDLE")) >= 2; }, 10000));
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("R2"))));
    ASSERT_TRUE(service().waitForRequests(3, 15000));
    QThread::msleep(300);
    QStringList keywords;
    // Keeps what stands before the first "&": "type=+R0+&text=…" gives "type=+R0+". The comparison
    // then shows order and number, so R0 evaluated a second time after the reconnect would be
    // noticed.
    for (const QString& p : posts())
        keywords << p.section(QLatin1Char('&'), 0, 0);
    EXPECT_EQ(keywords, (QStringList{"type=+R0+", "type=+R1+", "type=+R2+"}));
    EXPECT_TRUE(log->hasStart(Level::Info, QStringLiteral("Ein Fehler ist ")));
}

TEST_F(ImapTest, UntrustedServerIsRefusedBeforeLogin)
{
    for (const UntrustedServer& c : untrustedServers()) {
        SCOPED_TRACE(c.name);
        log->clear();
        // The server's log runs on through all rounds, so its length is noted and only the part
        // written from here on is examined.
        const qsizetype logStart = dovecot().log().size();
        EmailReceive::mailHost.set(c.host);
        EmailReceive::mailCaFile.set(c.ca);
        switchOnImap();
        // Nobody switches the service off here: the receiver has to end by itself, and the switch
        // checked below has to go off with it.
        ASSERT_TRUE(EmailService::waitForReceiversEnd(15000));
        EXPECT_TRUE(log->hasStart(Level::Warning, QStringLiteral("Ein SSL Fehler ist aufgetreten. E-Mail Service beendet")));
        EXPECT_EQ(sslWarnings(c.why), 1) << log->all().toStdString();
        EXPECT_FALSE(Core::emailService.get());
        // The server writes its log in its own time. Only when the disconnect is recorded does the
        // absence of a login in it mean anything.
        ASSERT_TRUE(waitFor([&] { return dovecot().log().mid(logStart).contains(QStringLiteral("Disconnected")); }, 5000));
        const QString serverLog = dovecot().log().mid(logStart);
        // The credentials were never sent: the connection ended while the certificate was being
        // checked.
        EXPECT_TRUE(serverLog.contains(QStringLiteral("no auth attempts"))) << serverLog.toStdString();
        EXPECT_FALSE(serverLog.contains(QStringLiteral("Login:"))) << serverLog.toStdString();
    }
}

// The certificate names the server's address too: reached by its address, the server is trusted.
TEST_F(ImapTest, ServerReachedByItsAddressIsTrusted)
{
    EmailReceive::mailHost.set(QStringLiteral("127.0.0.1"));
    switchOnImap();
    // IDLE comes after the login, so getting this far already shows that the certificate was
    // accepted for the address.
    ASSERT_TRUE(waitForIdle()) << log->all().toStdString();
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("IP1"))));
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    EXPECT_TRUE(posts().value(0).startsWith(QStringLiteral("type=+IP1+")));
    EXPECT_EQ(sslWarnings(QString()), 0);
}

TEST_F(ImapTest, RefusedCredentialsStopTheService)
{
    struct Case {
        const char* name;
        QString password;
        // Whether the server is expected to see a login attempt at all.
        bool reachesServer;
    };
    // The second password is the right one followed by a line break and "A1 LOGOUT". Sent as it
    // stands, the server would read a further command, so it has to be refused before anything
    // goes out. Both cases give the user the same message.
    for (const Case& c : {Case{"wrong password", QStringLiteral("falsch"), true},
                          Case{"line break", Dovecot::password() + QStringLiteral("\r\nA1 LOGOUT"), false}}) {
        SCOPED_TRACE(c.name);
        const qsizetype logStart = dovecot().log().size();
        EmailReceive::mailPassword.set(c.password);
        switchOnImap();
        ASSERT_TRUE(EmailService::waitForReceiversEnd(15000));
        EXPECT_TRUE(events().contains(QStringLiteral("Error: Postfach Zugangsdaten falsch!")));
        EXPECT_TRUE(log->has(Level::Warning, QStringLiteral("Postfach Zugangsdaten falsch!")));
        EXPECT_FALSE(Core::emailService.get());
        EXPECT_EQ(Core::emailServiceText.get(), QStringLiteral("Aktivieren"));
        // Gives the server time to write its log before entries are expected to be absent from it.
        QThread::msleep(300);
        const QString serverLog = dovecot().log().mid(logStart);
        // Compared in both directions: the wrong password must show up as a failed login, the one
        // with the line break must not.
        EXPECT_EQ(serverLog.contains(QStringLiteral("auth failed")), c.reachesServer) << serverLog.toStdString();
        EXPECT_FALSE(serverLog.contains(QStringLiteral("Login:")));
    }
}

TEST_F(ImapTest, SwitchingOffEndsIdleAtOnce)
{
    // At full speed the keep-alive cannot fall within the test, so the end of IDLE can only come
    // from switching off.
    Sleeper::install(std::make_shared<SteadySleeper>(1.0)); // the keep-alive would come after 500 s
    switchOnImap();
    ASSERT_TRUE(waitForIdle());
    // The log line is written as IDLE starts; the pause lets the receiver really be waiting when
    // it is switched off.
    QThread::msleep(200);
    EmailService::emailServiceLauncher(true);
    EXPECT_TRUE(EmailService::waitForReceiversEnd(10000));
    EXPECT_TRUE(log->has(Level::Info, QStringLiteral("E-Mail Imap beendet.")));
    // The keep-alive thread was woken from its sleep and did not reach its NOOP, which the next
    // check confirms.
    EXPECT_TRUE(log->hasStart(Level::Info, QStringLiteral("Nooper wurde interrupted!")));
    EXPECT_FALSE(log->hasStart(Level::Fine, QStringLiteral("Mache ein NOOP")));
}

// Off and on again at once: the old receiver ends although the switch is on again, so a new
// mail raises one alarm, not two.
TEST_F(ImapTest, QuickOffAndOnLeavesOneReceiver)
{
    switchOnImap();
    ASSERT_TRUE(waitForIdle());
    EmailService::emailServiceLauncher(true);
    EmailService::emailServiceLauncher(false);
    // For a while both receivers may be running. The mail is sent only when one is left and the
    // second connection is in IDLE, otherwise it could arrive before the new receiver counts it as
    // new.
    ASSERT_TRUE(waitFor([] { return EmailService::runningReceivers() == 1; }, 10000));
    ASSERT_TRUE(waitFor([&] { return countLog(Level::Fine, QStringLiteral("Imap Starting IDLE")) >= 2; }, 10000));
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("Q1"))));
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    // A leftover receiver would post the same mail a little later; the pause gives it the chance
    // to do so.
    QThread::msleep(1500);
    EXPECT_EQ(posts().size(), 1);
    EXPECT_EQ(EmailService::runningReceivers(), 1);
}

TEST_F(ImapTest, ServerWithoutIdleIsPolled)
{
    Dovecot plain;
    // The argument false starts the server without IDLE. It has a CA file of its own, which must
    // be set before the receiver connects.
    ASSERT_TRUE(plain.start(false)) << plain.errorString().toStdString();
    EmailReceive::mailCaFile.set(plain.caFile());
    // In milliseconds: the 30sec named in the warning below.
    Core::emailDelay.set(30000);
    switchOn(EmailReceive::sIMAP, plain.imapsPort());
    ASSERT_TRUE(waitForLog(Level::Fine, QStringLiteral("manual sleep...")));
    EXPECT_TRUE(log->hasStart(Level::Warning, QStringLiteral("E-Mail: IMAP Server akzeptiert kein Idle. Starte manuelle "
                                                             "Abfrage alle 30sec. e: ")));
    ASSERT_TRUE(plain.deliver(alarmMail(QStringLiteral("P1"))));
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    EXPECT_TRUE(posts().value(0).startsWith(QStringLiteral("type=+P1+")));
    // The server is local to this test, so the receiver has to end before it goes away.
    EmailService::emailServiceLauncher(true);
    ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
}

// New mail that the server reports only inside other replies (a fetch's, or data the TLS
// layer already holds) is fetched at once, not after the keep-alive 500 s later.
TEST_F(ImapTest, MailReportedOnlyInsideOtherRepliesIsFetchedAtOnce)
{
    Sleeper::install(std::make_shared<SteadySleeper>(1.0)); // no keep-alive within the test
    QTemporaryDir dir;
    TestCerts certs{dir.path()};
    // The files have to exist before the scripted server and the receiver use them; the directory
    // has to outlive both.
    ASSERT_TRUE(TestCerts::make(dir.path()));
    EmailReceive::mailCaFile.set(certs.caFile());
    struct Case {
        const char* name;
        ScriptedImaps::Script script;
        QStringList keywords;
    };
    // In the first case T2 is announced inside the reply to the fetch of T1, so both must be
    // posted. In the second the announcement of T1 is already held by the TLS layer, where waiting
    // for the socket alone would not reveal it.
    for (const Case& c : {Case{"in the reply to a fetch", ScriptedImaps::Script::ExistsInFetchReply, {"type=+T1+", "type=+T2+"}},
                          Case{"held by the TLS layer", ScriptedImaps::Script::ExistsInTheTlsRecord, {"type=+T1+"}}}) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        ScriptedImaps server(c.script, certs, {alarmMail(QStringLiteral("T1")), alarmMail(QStringLiteral("T2"))});
        switchOn(EmailReceive::sIMAP, server.port());
        // Ten seconds against a keep-alive after 500: a mail found only by the NOOP would come too
        // late.
        ASSERT_TRUE(service().waitForRequests(int(c.keywords.size()), 10000));
        QThread::msleep(500);
        EXPECT_EQ(firstAttemptKeywords(), c.keywords);
        // The server belongs to this round of the loop, so the receiver is ended before it is
        // destroyed.
        EmailService::emailServiceLauncher(true);
        ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
        // One session: the mail was fetched over the connection that announced it, not after a
        // reconnect.
        EXPECT_EQ(server.sessions(), 1);
    }
}

// A fetch refused after the first IDLE is a failure of the connection, not a server without
// IDLE: the receiver starts over and keeps using IDLE.
TEST_F(ImapTest, RefusedFetchAfterTheFirstIdleRestartsInsteadOfPolling)
{
    QTemporaryDir dir;
    TestCerts certs{dir.path()};
    ASSERT_TRUE(TestCerts::make(dir.path()));
    EmailReceive::mailCaFile.set(certs.caFile());
    ScriptedImaps server(ScriptedImaps::Script::FetchRefusedOnce, certs, {alarmMail(QStringLiteral("V1"))});
    switchOn(EmailReceive::sIMAP, server.port());
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    // The count has to reach two, since the entry of the first connection stays in the log.
    ASSERT_TRUE(waitFor([&] { return countLog(Level::Fine, QStringLiteral("Imap Starting IDLE")) >= 2; }, 10000));
    QThread::msleep(300);
    // V1 was already in the mailbox when the receiver started over, but it had not been fetched:
    // it is still posted, and once only.
    EXPECT_EQ(firstAttemptKeywords(), QStringList{"type=+V1+"});
    EXPECT_TRUE(log->hasStart(Level::Info, QStringLiteral("Ein Fehler ist bei der Nachrichtenübertragung aufgetreten, "
                                                          "starte den E-Mail Service neu! UID FETCH")));
    EXPECT_FALSE(log->hasStart(Level::Warning, QStringLiteral("E-Mail: IMAP Server akzeptiert kein Idle")));
    EXPECT_FALSE(log->hasStart(Level::Fine, QStringLiteral("manual sleep...")));
    // One session that ended with the refused fetch and one after the restart; a third would mean
    // that the receiver kept starting over.
    EXPECT_EQ(server.sessions(), 2);
}

// The connection dropped during the first IDLE: the folder is closed, so it is opened again
// (read-only) and polled; mail delivered then raises its alarm once.
TEST_F(ImapTest, FolderClosedInTheFirstIdleIsOpenedAgainAndPolled)
{
    switchOnImap();
    ASSERT_TRUE(waitForIdle());
    QThread::msleep(200);
    // No mail has ended the first IDLE here, unlike in the reconnect test above. That decides the
    // outcome: the folder is opened again and polled, and the service is not restarted.
    ASSERT_TRUE(dovecot().kick());
    ASSERT_TRUE(waitForLog(Level::Severe, QStringLiteral("Postfach wurde geschlossen, öffne es erneut. e1: ")));
    ASSERT_TRUE(waitForLog(Level::Fine, QStringLiteral("manual sleep...")));
    EXPECT_TRUE(log->has(Level::Severe, QStringLiteral("öffne wieder!")));
    // Sent only when polling has begun, so the mail must be found by the poll and not by the
    // reopening.
    ASSERT_TRUE(dovecot().deliver(alarmMail(QStringLiteral("W1"))));
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    QThread::msleep(500);
    EXPECT_EQ(firstAttemptKeywords(), QStringList{"type=+W1+"});
    EXPECT_FALSE(log->hasStart(Level::Info, QStringLiteral("Ein Fehler ist")));
    // Would be 1 if the reopened folder marked the mail as read when fetching it.
    EXPECT_EQ(dovecot().seenCount(), 0);
}

// What each receiver hands the alarm evaluator by model: the subject for model 5; for model 10
// the pager text over POP3 but the seven fields over IMAP.
TEST_F(ImapTest, HandOverByModelAndReceiver)
{
    Core::dmeMODE.set(Core::DME_BERLIN);
    // The code that turns "F3:Hauptstr 5" into type "Feuer 3", ric "G3" and the address
    // "Hauptstraße 5". Over IMAP with model 10 it is not applied: type and address stay empty
    // there.
    Core::alertCodes.replace({std::make_shared<const TypeCode>(QStringLiteral("F3:"), QStringLiteral("Feuer 3"),
                                                               QStringLiteral("G3"), QString())});
    MailTestKit::setWords({{"2", SearchCode::scNACHRICHT}});
    struct Case {
        const char* name;
        QString storeType;
        int model;
        QString subject;
        QString body;
        QString post;
    };
    const QString pagerText = QStringLiteral("Alarm der Leitstelle\r\nF3:Hauptstr 5\r\nEnde\r\n");
    const std::vector<Case> cases = {
        {"POP3 model 5", EmailReceive::sPOP3S, EmailReceive::mDME_BETREFF, QStringLiteral("F3:Hauptstr 5"),
         QStringLiteral("egal"), QStringLiteral("type=Feuer+3&text=F3%3AHauptstr+5&address=Hauptstra%C3%9Fe+5&ric=G3&delay=0")},
        {"IMAP model 5", EmailReceive::sIMAP, EmailReceive::mDME_BETREFF, QStringLiteral("F3:Hauptstr 5"),
         QStringLiteral("egal"), QStringLiteral("type=Feuer+3&text=F3%3AHauptstr+5&address=Hauptstra%C3%9Fe+5&ric=G3&delay=0")},
        {"POP3 model 10", EmailReceive::sPOP3S, EmailReceive::mDME_NACHRICHT_ZEILE, QStringLiteral("Einsatz"), pagerText,
         QStringLiteral("type=Feuer+3&text=F3%3AHauptstr+5&address=Hauptstra%C3%9Fe+5&ric=G3&delay=0")},
        {"IMAP model 10", EmailReceive::sIMAP, EmailReceive::mDME_NACHRICHT_ZEILE, QStringLiteral("Einsatz"), pagerText,
         QStringLiteral("type=&text=F3%3AHauptstr+5&address=&delay=0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearRequests();
        log->clear();
        Core::emailModell.set(c.model);
        const QByteArray mail = Dovecot::mail(QStringLiteral("lst@example.org"), c.subject, c.body);
        // The order differs by protocol. IMAP raises no alarm for mail present at the start, so
        // the mail follows once IDLE is reached; for POP3 it is in the mailbox before the receiver
        // is switched on.
        if (c.storeType == EmailReceive::sIMAP) {
            switchOnImap();
            ASSERT_TRUE(waitForIdle());
            ASSERT_TRUE(dovecot().deliver(mail));
        } else {
            ASSERT_TRUE(dovecot().deliver(mail));
            switchOn(c.storeType, dovecot().pop3sPort());
        }
        ASSERT_TRUE(service().waitForRequests(1, 15000));
        // Joined into one string, so a second post makes the comparison fail as well.
        EXPECT_EQ(posts().join(QLatin1Char('|')).toStdString(), c.post.toStdString());
        EmailService::emailServiceLauncher(true);
        ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
        // The mailbox is shared by the rounds: mail left over could be taken for the alarm of a
        // later POP3 round, which does evaluate what it finds at the start.
        ASSERT_TRUE(dovecot().clearMailbox());
    }
}

// A scripted IMAP server (plain): in the first session the first IDLE reports a new message and
// the second is answered with a BYE; later sessions wait in IDLE like a normal server.
class FakeImap {
public:
    int port() const { return m_server.port(); }
    // The lines received from the client, one list per connection in the order they were made.
    std::vector<QByteArrayList> sessions() const { return m_server.sessions(); }

private:
    // Answers one client line. The result is false right after a BYE, when the conversation is
    // over, and true otherwise.
    bool reply(FakeMailServer::Session& s, const QByteArray& line)
    {
        // DONE carries no tag of its own; the reply that completes IDLE must bear the tag of the
        // IDLE command, which is why that one is remembered.
        if (line == "DONE") {
            s.say(m_idleTag + " OK Idle completed\r\n");
            return true;
        }
        // "a3 idle" gives tag "a3" and verb "IDLE". A missing word yields an empty value, so a
        // short line ends up in the BAD reply.
        const QByteArray tag = line.split(' ').value(0);
        const QByteArray verb = line.split(' ').value(1).toUpper();
        if (verb == "CAPABILITY") {
            s.say("* CAPABILITY IMAP4rev1 IDLE\r\n" + tag + " OK done\r\n");
        } else if (verb == "LOGIN") {
            s.say(tag + " OK logged in\r\n");
        } else if (verb == "SELECT") {
            s.say("* 0 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 7] ok\r\n* OK [UIDNEXT 1] ok\r\n" + tag
                  + " OK [READ-WRITE] selected\r\n");
        } else if (verb == "UID" || verb == "NOOP") {
            // A fetch succeeds without returning a message, so the announced mail raises no alarm
            // and only ends the first IDLE.
            s.say(tag + " OK done\r\n");
        } else if (verb == "IDLE") {
            m_idleTag = tag;
            s.say("+ idling\r\n");
            // The counter is raised only in session 0, because the left side is tested first. The
            // first IDLE there reports a message and the second falls through to the BYE; in later
            // sessions neither branch applies and the client is left waiting.
            if (s.index() == 0 && ++m_idles == 1) {
                QThread::msleep(100);
                s.say("* 1 EXISTS\r\n");
            } else if (s.index() == 0) {
                QThread::msleep(100);
                s.say("* BYE server shutting down\r\n");
                return false;
            }
        } else if (verb == "LOGOUT") {
            // The untagged BYE goes before the tagged OK, as IMAP prescribes for LOGOUT.
            s.say("* BYE logging out\r\n" + tag + " OK done\r\n");
            return false;
        } else {
            s.say(tag + " BAD unknown\r\n");
        }
        return true;
    }

    // Used by the server's thread only.
    QByteArray m_idleTag;
    // IDLE commands seen in the first session.
    int m_idles = 0;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the tag
    // and the counter exist before the server can call reply and outlive it. The callback holds
    // this object's address, so the object must stay where it is.
    FakeMailServer m_server{"* OK [CAPABILITY IMAP4rev1 IDLE] fake ready\r\n",
                            [this](auto& s, const QByteArray& line) { return reply(s, line); }};
};

TEST_F(ImapTest, ByeDuringIdleReconnectsAndLogsOutAtTheEnd)
{
    FakeImap server;
    // The scripted server speaks no TLS, so the plain protocol is chosen.
    Core::imapProtocol.set(QStringLiteral("imap"));
    EmailReceive::mailHost.set(QStringLiteral("127.0.0.1"));
    switchOn(EmailReceive::sIMAP, server.port());
    ASSERT_TRUE(waitForLog(Level::Severe, QStringLiteral("Postfach wurde geschlossen, starte EmailService neu. e: ")));
    ASSERT_TRUE(waitFor([&] { return server.sessions().size() >= 2; }, 10000));
    // Waits until the second session has sent its IDLE, otherwise switching off could come before
    // there is an IDLE to end. Index 1 exists because of the wait above.
    ASSERT_TRUE(waitFor([&] {
        const QByteArrayList second = server.sessions()[1];
        for (const QByteArray& l : second)
            if (l.endsWith(" IDLE"))
                return true;
        return false;
    }, 10000));
    EXPECT_TRUE(log->hasStart(Level::Info, QStringLiteral("Ein Fehler ist aufgetreten, starte den E-Mail Service neu! ")));
    EmailService::emailServiceLauncher(true);
    ASSERT_TRUE(EmailService::waitForReceiversEnd(10000));
    const QByteArrayList last = server.sessions()[1];
    // Guards the access to the last but one line below.
    ASSERT_GE(last.size(), 2);
    // An orderly goodbye: IDLE is ended first and LOGOUT follows as the last line, since no other
    // command may be sent while IDLE is running.
    EXPECT_EQ(last.at(last.size() - 2), "DONE");
    EXPECT_TRUE(last.back().endsWith(" LOGOUT"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Any failed test makes the exit code non-zero.
    return RUN_ALL_TESTS();
}
