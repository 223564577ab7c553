// Memory of the station under alarms: the program as a process with all three sources on, fed
// 10,000 alarms in rounds of 100 (94 mail files dropped into the watched folder, 5 mails into
// the IMAP mailbox, 1 pager message on the Swissphone pty), each posted once to the HTTPS
// double. Resident memory once the round's evaluator threads have ended, after 100, 1,000,
// 2,000, ... alarms; the goal is no growth beyond the first 100.
//
// usage: bench_alarm_memory [alarms]   (default 10000, a multiple of 100)
//
// At the end the mappings whose resident size changed most since the first sample are listed.
// To see what grows, TESS_BENCH_ATTACH names a command run once the first 100 alarms are in, with
// %p replaced by the station's pid (e.g. "heaptrack -p %p -o /tmp/station"); the bench waits for
// it to end after the station has stopped.
#include "StationBench.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cmath>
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

// The thread count once it has held for two seconds (at most 15 s): at rest after the first
// round, which starts the threads a station keeps (the transfer thread, the mailbox's queue).
int restingThreads(qint64 pid)
{
    int last = -1, held = 0;
    for (int waited = 0; waited < 15000 && held < 2000; waited += 250, held += 250) {
        const int now = int(StationBench::threadNs(pid).size());
        if (now != last)
            held = 0;
        last = now;
        QThread::msleep(250);
    }
    return last;
}

// The mappings whose resident size changed by at least 0.1 MB between two samples, most first.
void printMappingChanges(const QList<QPair<QString, double>>& from, const QList<QPair<QString, double>>& to)
{
    QMap<QString, double> change;
    for (const auto& [name, mb] : to)
        change[name] += mb;
    for (const auto& [name, mb] : from)
        change[name] -= mb;
    QList<QPair<QString, double>> big;
    for (auto it = change.begin(); it != change.end(); ++it)
        if (std::fabs(it.value()) >= 0.1)
            big.append({it.key(), it.value()});
    std::sort(big.begin(), big.end(), [](const auto& a, const auto& b) { return std::fabs(a.second) > std::fabs(b.second); });
    std::printf("resident memory by mapping, change since the first sample:%s\n", big.isEmpty() ? " none of 0.1 MB or more" : "");
    for (const auto& [name, mb] : big)
        std::printf("  %+7.1f MB  %s\n", mb, qPrintable(name));
}

// The command TESS_BENCH_ATTACH names, started for this pid; null when none is named.
std::unique_ptr<QProcess> attach(qint64 pid)
{
    QString command = qEnvironmentVariable("TESS_BENCH_ATTACH");
    if (command.isEmpty())
        return nullptr;
    command.replace(QStringLiteral("%p"), QString::number(pid));
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!p->waitForStarted(5000)) {
        std::fprintf(stderr, "TESS_BENCH_ATTACH: cannot start \"%s\"\n", qPrintable(command));
        return nullptr;
    }
    QThread::sleep(10); // a debugger-based attach takes a few seconds
    return p;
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
    int resting = int(StationBench::threadNs(pid).size());
    std::printf("before any alarm: resident memory %.1f MB (anonymous %.1f MB), %d threads\n",
                StationBench::residentMb(pid), StationBench::statusMb(pid, "RssAnon"), resting);
    std::fflush(stdout);

    double first = -1, last = -1;
    QList<QPair<QString, double>> firstMappings;
    std::unique_ptr<QProcess> attached;
    for (int r = 1; r * kRound <= alarms; ++r) {
        QString problem = round(peers, r);
        if (r == 1)
            resting = restingThreads(pid);
        else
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
            if (first < 0) {
                first = rss;
                firstMappings = StationBench::residentByMapping(pid);
                attached = attach(pid);
            }
            last = rss;
        }
    }
    printMappingChanges(firstMappings, StationBench::residentByMapping(pid));
    app->stop();
    if (attached)
        attached->waitForFinished(120000);
    std::printf("memory after %d alarms: %.1f MB, after the first %d: %.1f MB, growth %+.1f MB (goal: none)\n", alarms,
                last, kRound, first, last - first);
    return 0;
}
