// A week of quiet, compressed: the station with all three sources on and no alarm, its waits
// scaled so the 500 s keep-alive comes every 15 ms, the mailbox connection dropped and the
// decoder's line unplugged now and then. Over those cycles the process keeps its threads, its
// file descriptors and its memory; afterwards every source still raises its alarm.
#include "station/StationFaultKit.h"

#include "core/FaultKit.h"

#include <algorithm>
#include <iostream>
#include <limits>

using namespace StationFaultKit;

namespace {

constexpr double kScale = 0.00003; // a week (604,800 s) in about 18 s
constexpr int kWeekMs = 18000;

TEST(StationQuiet, AWeekOfKeepAlivesAndReconnectsLeaksNothing)
{
    RunningStation s;
    ASSERT_TRUE(s.start(kScale));
    StationRun::Peers& peers = s.peers;
    const StationKit::Station& st = s.st;
    StationRun::Program& app = *s.app;

    const auto noops = [&] { return FaultKit::logLines(st, QStringLiteral("Mache ein NOOP")).size(); };
    const auto reopened = [&] { return FaultKit::logLines(st, QStringLiteral("wieder geöffnet")).size(); };
    std::vector<Holdings> seen;
    QElapsedTimer week;
    week.start();
    int drops = 0;
    while (week.elapsed() < kWeekMs) {
        QThread::msleep(500);
        seen.push_back(holdings(app.pid()));
        // The mail server drops the connection about every 1.5 s (twice a day), the decoder's
        // line goes away every 6 s.
        if (seen.size() % 3 == 0) {
            EXPECT_TRUE(peers.dovecot.kick());
            ++drops;
        }
        if (seen.size() % 12 == 0) {
            const size_t before = reopened();
            ASSERT_TRUE(peers.pty.restart());
            EXPECT_TRUE(FaultKit::waitForLog(st, QStringLiteral("wieder geöffnet"), before + 1, 10000));
        }
    }
    ASSERT_TRUE(app.running()) << app.output().toStdString();
    EXPECT_GT(noops(), 300u) << "keep-alive cycles";
    EXPECT_GE(FaultKit::logLines(st, QStringLiteral("IMAP Email Service gestartet.")).size(), size_t(drops / 2))
        << "reconnect cycles";

    // After the first quarter everything is warm: later samples hold no more than it did (a
    // reconnect or reopen in progress holds a thread or descriptor for a moment).
    const size_t warm = seen.size() / 4;
    const auto max = [&](size_t from, size_t to, auto field) {
        int m = 0;
        for (size_t i = from; i < to; ++i)
            m = std::max<int>(m, int(seen[i].*field));
        return m;
    };
    const auto min = [&](size_t from, size_t to, auto field) {
        qint64 m = std::numeric_limits<qint64>::max();
        for (size_t i = from; i < to; ++i)
            m = std::min<qint64>(m, qint64(seen[i].*field));
        return m;
    };
    const size_t half = seen.size() / 2;
    EXPECT_LE(min(half, seen.size(), &Holdings::threads), max(0, warm, &Holdings::threads));
    EXPECT_LE(min(half, seen.size(), &Holdings::fds), max(0, warm, &Holdings::fds));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Memory settles: the last quarter holds at most 2 MB more than the second. (The address
    // sanitizer keeps freed memory in quarantine and the thread sanitizer keeps a history of
    // accesses, so their resident size grows by design.)
    EXPECT_LE(min(seen.size() - warm, seen.size(), &Holdings::rssKb), min(warm, half, &Holdings::rssKb) + 2048);
#endif
    QString samples;
    for (const Holdings& h : seen)
        samples += QStringLiteral("%1/%2/%3 ").arg(h.threads).arg(h.fds).arg(h.rssKb);
    std::cout << noops() << " keep-alives, " << drops << " dropped connections, " << reopened()
              << " lines reopened; threads/fds/rss kB: " << samples.toStdString() << std::endl;

    // Still a station: each source raises its alarm.
    ASSERT_TRUE(sendPager(peers, "WOCHEPAGER Halle 1"));
    ASSERT_TRUE(peers.dovecot.deliver(StationRun::alarmMail(QStringLiteral("WOCHEMAIL"), QStringLiteral("Weg 1"))));
    ASSERT_TRUE(dropFile(peers, QStringLiteral("woche.eml"), QStringLiteral("WOCHEFILE")));
    EXPECT_TRUE(eachPostedOnce(peers, {"WOCHEPAGER", "WOCHEMAIL", "WOCHEFILE"}, 30000)) << st.log().toStdString();

    s.expectHealthyAndStop();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
