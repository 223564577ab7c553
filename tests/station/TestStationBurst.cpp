// Bursts through a running station: the program as a process with all three sources on; every
// alarm posts once, however close together they arrive.
#include "station/StationFaultKit.h"

#include <QDir>
#include <QFile>

namespace {

QString numbered(const char* prefix, int i)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Every keyword posted exactly once; waits a little after the last so a late second post shows.
void expectEachOnce(StationRun::Peers& peers, const char* prefix, int count, const StationKit::Station& st)
{
    const bool all = StationRun::waitFor([&] {
        for (int i = 1; i <= count; ++i) {
            if (peers.postsOf(numbered(prefix, i)) == 0)
                return false;
        }
        return true;
    }, 60000);
    QByteArray bodies;
    for (const ServiceRequest& r : peers.service.requests())
        bodies += r.path.toUtf8() + ' ' + r.body + '\n';
    EXPECT_TRUE(all) << st.log().toStdString() << "\nposts:\n" << bodies.toStdString();
    QThread::msleep(3000);
    for (int i = 1; i <= count; ++i)
        EXPECT_EQ(peers.postsOf(numbered(prefix, i)), 1) << numbered(prefix, i).toStdString();
}

TEST(StationBurst, TenMailsAndFiftyFilesPostOnceEach)
{
    StationRun::Peers peers;
    ASSERT_EQ(peers.start(), QString());
    StationKit::Station st;
    StationRun::configure(st, peers);
    StationRun::Program app(st, peers);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitUntilListening(peers, 30000)) << st.log().toStdString() << app.output().toStdString();

    // Ten mails delivered within one second over IMAP.
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(peers.dovecot.deliver(StationRun::alarmMail(numbered("MAIL", i), QStringLiteral("Hauptstr. 1"))));
        QThread::msleep(90);
    }
    expectEachOnce(peers, "MAIL", 10, st);

    // Fifty mail files dropped into the watched folder at once.
    const QDir folder(peers.folder.path());
    for (int i = 1; i <= 50; ++i) {
        QFile f(folder.filePath(numbered("alarm", i) + QStringLiteral(".eml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The watcher reads only mail with a "Sender" header.
        f.write("Sender: lst@example.org\r\n" + StationRun::alarmMail(numbered("FILE", i), QStringLiteral("Weg 2")));
    }
    expectEachOnce(peers, "FILE", 50, st);
    EXPECT_EQ(peers.alarmPosts(), 60);
    EXPECT_TRUE(StationRun::waitFor([&] { return folder.isEmpty(); }, 5000)) << "the watcher deletes what it read";

    EXPECT_TRUE(app.running()) << app.output().toStdString();
    app.stop();
    // The sanitizer builds report into the program's own output.
    for (const char* report : {"ThreadSanitizer", "AddressSanitizer", "runtime error:"})
        EXPECT_FALSE(app.output().contains(QLatin1String(report))) << app.output().toStdString();
    EXPECT_FALSE(st.log().contains(Dovecot::password()));
}

// The same ten mails within a second from a POP3 mailbox (over TLS), polled every second: a
// poll may find some of them and the next the rest, but each is posted once.
TEST(StationBurst, TenPop3MailsPostOnceEach)
{
    StationFaultKit::RunningStation s;
    ASSERT_EQ(s.startPeers(), QString());
    ASSERT_TRUE(s.start(0, {{QStringLiteral("mailStoreType"), QStringLiteral("pop3s")},
                            {QStringLiteral("emailPort"), QString::number(s.peers.dovecot.pop3sPort())},
                            {QStringLiteral("emailDelay"), QStringLiteral("1000")}}));
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(s.peers.dovecot.deliver(StationRun::alarmMail(numbered("POP", i), QStringLiteral("Hauptstr. 1"))));
        QThread::msleep(90);
    }
    expectEachOnce(s.peers, "POP", 10, s.st);
    EXPECT_EQ(s.peers.alarmPosts(), 10);
    // Every mail read is deleted from the server.
    EXPECT_TRUE(StationRun::waitFor([&] { return s.peers.dovecot.messageCount() == 0; }, 5000));
    s.expectHealthyAndStop();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
