// Memory of the station under alarms: the program as a process with all three sources on, fed
// 10,000 alarms in rounds of 100 (94 mail files dropped into the watched folder, 5 mails into
// the IMAP mailbox, 1 pager message on the Swissphone pty), each posted once to the HTTPS
// double. Resident memory once the round's evaluator threads have ended, after 100, 1,000,
// 2,000, ... alarms; the goal is no growth beyond the first 100.
//
// usage: bench_alarm_memory [alarms]   (default 10000, a multiple of 100)
#include "StationBench.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdio>

namespace {

constexpr int kRound = 100, kMails = 5, kSerial = 1, kFiles = kRound - kMails - kSerial;

// The keyword a post carries (the mail layout may keep blanks around it).
QString typeOf(const QByteArray& body)
{
    QString type = QString::fromUtf8(body.left(body.indexOf('&')));
    type.remove(0, 5); // "type="
    type.remove(QLatin1Char('+'));
    return type;
}

// One round; an empty text, else what went wrong.
QString round(StationRun::Peers& peers, int r)
{
    peers.service.clearRequests();
    // The pager message: text, CR, LF, zero byte, each a read of its own.
    for (const QByteArray& chunk : {QByteArray("Brand S") + QByteArray::number(r), QByteArray("\r"), QByteArray("\n")}) {
        peers.pty.send(chunk);
        PtyPair::pause(100);
    }
    peers.pty.send(QByteArray("\0", 1));
    for (int k = 0; k < kMails; ++k)
        peers.dovecot.deliver(StationRun::alarmMail(QStringLiteral("I%1x%2").arg(r).arg(k), QStringLiteral("Weg 1")));
    const QDir folder(peers.folder.path());
    for (int k = 0; k < kFiles; ++k) {
        QFile f(folder.filePath(QStringLiteral("alarm-%1-%2.eml").arg(r).arg(k)));
        if (!f.open(QIODevice::WriteOnly)
            || f.write(StationRun::alarmMail(QStringLiteral("F%1x%2").arg(r).arg(k), QStringLiteral("Weg 2"))) < 0)
            return QStringLiteral("cannot write ") + f.fileName();
    }
    if (!peers.service.waitForRequests(kRound, 60000))
        return QStringLiteral("round %1: fewer than %2 posts within 60 s").arg(r).arg(kRound);
    return {};
}

// Waits until the station is back to its resting thread count (the round's evaluators ended).
void settle(qint64 pid, int restingThreads)
{
    StationRun::waitFor([&] { return StationBench::threadNs(pid).size() <= restingThreads; }, 10000);
}

// Each alarm of the round posted exactly once.
QString checkRound(StationRun::Peers& peers, int r)
{
    const QList<ServiceRequest> posts = peers.service.requests();
    QSet<QString> seen;
    int serial = 0;
    for (const ServiceRequest& p : posts) {
        if (p.path != QStringLiteral("/api/alarm"))
            continue;
        const QString type = typeOf(p.body);
        if (type.startsWith(QLatin1Char('F')) || type.startsWith(QLatin1Char('I'))) {
            if (seen.contains(type))
                return QStringLiteral("round %1: %2 posted twice").arg(r).arg(type);
            seen.insert(type);
        } else if (p.body.contains("text=Brand+S" + QByteArray::number(r))) {
            ++serial;
        }
    }
    if (seen.size() != kFiles + kMails || serial != kSerial || posts.size() != kRound)
        return QStringLiteral("round %1: %2 posts, %3 mail alarms, %4 pager alarms")
            .arg(r).arg(posts.size()).arg(seen.size()).arg(serial);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const int alarms = argc > 1 ? std::max(kRound, std::atoi(argv[1]) / kRound * kRound) : 10000;
    StationBench::Run run;
    if (!run.start())
        return 1;
    auto& [peers, st, app] = run;
    const qint64 pid = app->pid();
    QThread::sleep(2);
    const int resting = int(StationBench::threadNs(pid).size());
    std::printf("before any alarm: resident memory %.1f MB (anonymous %.1f MB), %d threads\n",
                StationBench::residentMb(pid), StationBench::statusMb(pid, "RssAnon"), resting);
    std::fflush(stdout);

    double first = -1, last = -1;
    for (int r = 1; r * kRound <= alarms; ++r) {
        QString problem = round(peers, r);
        settle(pid, resting);
        if (problem.isEmpty())
            problem = checkRound(peers, r);
        if (!problem.isEmpty() || !app->running()) {
            std::fprintf(stderr, "%s\n%s\n", qPrintable(problem.isEmpty() ? QStringLiteral("the station ended") : problem),
                         qPrintable(app->output().right(3000)));
            return 1;
        }
        const int done = r * kRound;
        if (done == kRound || done % 1000 == 0) {
            const double rss = StationBench::residentMb(pid);
            std::printf("after %5d alarms: resident memory %.1f MB (anonymous %.1f MB), %lld threads\n", done, rss,
                        StationBench::statusMb(pid, "RssAnon"), static_cast<long long>(StationBench::threadNs(pid).size()));
            std::fflush(stdout);
            if (first < 0)
                first = rss;
            last = rss;
        }
    }
    app->stop();
    std::printf("memory after %d alarms: %.1f MB, after the first %d: %.1f MB, growth %+.1f MB (goal: none)\n", alarms,
                last, kRound, first, last - first);
    return 0;
}
