// Faults around a running station, the program as a process with all three sources on: the
// alarm service down for a minute, the mail server killed during IDLE, the decoder's line
// unplugged and plugged in again, the program itself killed while alarms are in flight. Nothing
// is lost and nothing is posted twice. Waits are scaled, so the minute and the reconnect pauses
// take seconds.
#include "station/StationFaultKit.h"

#include "core/FaultKit.h"

using namespace StationFaultKit;
using StationRun::waitFor;

namespace {

const QString kFailed = QStringLiteral("Alarmauslösung fehlgeschlagen,...");

// Down for a minute of the program's time: an alarm from each source meanwhile is refused and
// retried; once the service is up each arrives, once.
TEST(StationFaults, ServiceDownForAMinuteThenUp)
{
    RunningStation s;
    ASSERT_EQ(s.startPeers(), QString());
    FaultKit::Gate gate(s.peers.service.port()); // refuses connections until opened
    // 1/20: the minute is 3 s, the repeater's 1 s ... 32 s pauses 50 ms ... 1.6 s.
    ASSERT_TRUE(s.start(0.05, {{QStringLiteral("serviceDomain"), gate.domain()}}));

    ASSERT_TRUE(sendPager(s.peers, "DOWNPAGER Halle 3"));
    ASSERT_TRUE(s.peers.dovecot.deliver(StationRun::alarmMail(QStringLiteral("DOWNMAIL"), QStringLiteral("Hauptstr. 1"))));
    ASSERT_TRUE(dropFile(s.peers, QStringLiteral("down.eml"), QStringLiteral("DOWNFILE")));
    // Each has been refused at least once before the service comes back.
    EXPECT_TRUE(waitFor([&] { return FaultKit::logLines(s.st, kFailed).size() >= 3; }, 20000)) << s.st.log().toStdString();
    QThread::msleep(3000);
    EXPECT_EQ(s.peers.alarmPosts(), 0);

    ASSERT_TRUE(gate.open());
    // The longest pause the schedule can be in after a minute is 64 s: 3.2 s here.
    EXPECT_TRUE(eachPostedOnce(s.peers, {"DOWNPAGER", "DOWNMAIL", "DOWNFILE"}, 30000));
    EXPECT_EQ(s.peers.alarmPosts(), 3);
    EXPECT_FALSE(s.st.log().contains(QStringLiteral("nicht zugestellt werden")));
    s.expectHealthyAndStop();
}

// The mail server dies under the waiting IDLE and comes back on the same port; the mail put
// into the mailbox meanwhile is evaluated after the reconnect, once, and IDLE works again.
TEST(StationFaults, MailServerKilledDuringIdleAndRestarted)
{
    RunningStation s;
    ASSERT_TRUE(s.start(0.01)); // the 10 s reconnect pause is 100 ms
    Dovecot& dovecot = s.peers.dovecot;
    ASSERT_TRUE(dovecot.deliver(StationRun::alarmMail(QStringLiteral("BEFOREKILL"), QStringLiteral("Weg 1"))));
    ASSERT_TRUE(eachPostedOnce(s.peers, {"BEFOREKILL"}, 20000, 0)) << s.st.log().toStdString();

    dovecot.kill();
    ASSERT_TRUE(dovecot.deliver(StationRun::alarmMail(QStringLiteral("WHILEDOWN"), QStringLiteral("Weg 2"))));
    // Several reconnects are refused meanwhile.
    QThread::msleep(2000);
    EXPECT_EQ(postsWith(s.peers, "WHILEDOWN"), 0);
    ASSERT_TRUE(dovecot.restart()) << dovecot.errorString().toStdString();

    EXPECT_TRUE(eachPostedOnce(s.peers, {"WHILEDOWN"}, 30000, 1000)) << s.st.log().toStdString();
    // Logged in again and idle: a new mail is noticed.
    QThread::msleep(1000);
    ASSERT_TRUE(dovecot.deliver(StationRun::alarmMail(QStringLiteral("AFTERRESTART"), QStringLiteral("Weg 3"))));
    EXPECT_TRUE(eachPostedOnce(s.peers, {"BEFOREKILL", "WHILEDOWN", "AFTERRESTART"}, 20000)) << s.st.log().toStdString();
    EXPECT_EQ(s.peers.alarmPosts(), 3);
    s.expectHealthyAndStop();
}

// The decoder's end of the line goes away and comes back under the same name: the reader opens
// the port again, and the next alarm arrives.
TEST(StationFaults, SerialLineClosedAndOpenedAgain)
{
    RunningStation s;
    ASSERT_TRUE(s.start(0.1));
    ASSERT_TRUE(sendPager(s.peers, "VORHER Halle 1"));
    ASSERT_TRUE(eachPostedOnce(s.peers, {"VORHER"}, 20000, 0)) << s.st.log().toStdString();

    s.peers.pty.stop();
    QThread::msleep(1000);
    ASSERT_TRUE(s.peers.pty.restart()) << s.peers.pty.errorString().toStdString();
    ASSERT_TRUE(FaultKit::waitForLog(s.st, QStringLiteral("wieder geöffnet"), 1, 20000)) << s.st.log().toStdString();

    ASSERT_TRUE(sendPager(s.peers, "NACHHER Halle 2"));
    EXPECT_TRUE(eachPostedOnce(s.peers, {"VORHER", "NACHHER"}, 20000)) << s.st.log().toStdString();
    // Twice more: the reopened port hangs up and comes back like the first.
    for (const char* text : {"ZWEITENS Halle 3", "DRITTENS Halle 4"}) {
        ASSERT_TRUE(s.peers.pty.restart());
        ASSERT_TRUE(FaultKit::waitForLog(s.st, QStringLiteral("wieder geöffnet"), text[0] == 'Z' ? 2 : 3, 20000));
        ASSERT_TRUE(sendPager(s.peers, text));
        EXPECT_TRUE(eachPostedOnce(s.peers, {QByteArray(text).left(8)}, 20000, 500)) << s.st.log().toStdString();
    }
    EXPECT_EQ(s.peers.alarmPosts(), 4);
    s.expectHealthyAndStop();
}

// Killed with SIGKILL while alarms from every source retry against a service that is down: no
// setting, list or key is lost, the next start is a later start, and the station works.
TEST(StationFaults, KilledWhileAlarmsAreInFlightThenStartedAgain)
{
    RunningStation s;
    ASSERT_EQ(s.startPeers(), QString());
    FaultKit::Gate gate(s.peers.service.port());
    ASSERT_TRUE(s.start(0.05, {{QStringLiteral("serviceDomain"), gate.domain()}}));
    // What the station holds once it runs (its start stores the mailbox switch).
    QMap<QString, QByteArray> files;
    for (const QString& name : StationKit::listFiles)
        files.insert(name, s.st.read(name));
    files.insert(QStringLiteral("settings.txt"), s.st.read(QStringLiteral("settings.txt")));
    const QMap<QString, QString> settings = s.st.settings();

    ASSERT_TRUE(sendPager(s.peers, "INFLIGHT Halle 3"));
    ASSERT_TRUE(s.peers.dovecot.deliver(StationRun::alarmMail(QStringLiteral("INFLIGHTMAIL"), QStringLiteral("Weg 1"))));
    ASSERT_TRUE(dropFile(s.peers, QStringLiteral("inflight.eml"), QStringLiteral("INFLIGHTFILE")));
    ASSERT_TRUE(waitFor([&] { return FaultKit::logLines(s.st, kFailed).size() >= 3; }, 20000)) << s.st.log().toStdString();
    s.app->kill();

    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_EQ(s.st.read(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(QDir(s.st.dir()).entryList({QStringLiteral("*.tmp.*")}, QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file left beside a list";

    // Started again: a later start (same key, same lists, same settings), the service up.
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(s.relaunch());
    for (const QString& name : StationKit::listFiles)
        EXPECT_EQ(s.st.read(name), files.value(name)) << name.toStdString();
    EXPECT_EQ(s.st.settings(), settings);
    EXPECT_FALSE(s.st.log().contains(QStringLiteral("Fehler beim lesen"))) << s.st.log().toStdString();
    ASSERT_TRUE(sendPager(s.peers, "DANACH Halle 4"));
    ASSERT_TRUE(s.peers.dovecot.deliver(StationRun::alarmMail(QStringLiteral("DANACHMAIL"), QStringLiteral("Weg 2"))));
    EXPECT_TRUE(eachPostedOnce(s.peers, {"DANACH+", "DANACHMAIL"}, 30000)) << s.st.log().toStdString();
    s.expectHealthyAndStop();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
