// The station at rest: the program as a process with all three sources on (a pager decoder on
// a socat pty, an IMAP mailbox in Dovecot with IDLE, a watched folder), left alone. CPU time
// over the interval from /proc (per thread in nanoseconds; the whole process in clock ticks),
// the resident memory at its end and what it is made of.
//
// usage: bench_idle [seconds]   (default 60)
#include "StationBench.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    StationBench::Run run;
    if (!run.start())
        return 1;
    auto& [peers, st, app] = run;
    // Start-up work (window, first IDLE, list loads) is over before the interval begins; that
    // includes Qt's pooled worker threads of the window's first paint, which end 30 s after
    // their last job.
    const qint64 pid = app->pid();
    QThread::sleep(5);
    StationRun::waitFor([&] { return !StationBench::threadNames(pid).values().contains(QStringLiteral("Thread (pooled)")); },
                        45000);
    QThread::sleep(1);
    const double before = StationBench::cpuSeconds(pid);
    const QMap<QString, qint64> nsBefore = StationBench::threadNs(pid);
    const QMap<QString, qint64> switchesBefore = StationBench::threadSwitches(pid);
    QThread::sleep(seconds);
    const double after = StationBench::cpuSeconds(pid);
    const QMap<QString, qint64> nsAfter = StationBench::threadNs(pid);
    const QMap<QString, qint64> switchesAfter = StationBench::threadSwitches(pid);
    const double rss = StationBench::residentMb(pid);
    const int live = int(nsAfter.size());
    const QMap<QString, QString> names = StationBench::threadNames(pid);
    const auto rollup = StationBench::rollup(pid);
    const auto byMapping = StationBench::residentByMapping(pid);

    // The sources still listen after the rest: one file through the watcher.
    QFile f(QDir(peers.folder.path()).filePath(QStringLiteral("after-rest.eml")));
    if (f.open(QIODevice::WriteOnly))
        f.write(StationRun::alarmMail(QStringLiteral("NACHRUHE"), QStringLiteral("Weg 3")));
    f.close();
    const bool alive = StationRun::waitFor([&] { return peers.postsOf(QStringLiteral("NACHRUHE")) == 1; }, 15000);
    app->stop();
    if (before < 0 || after < 0 || rss < 0 || !alive) {
        std::fprintf(stderr, "no figures (cpu %.2f..%.2f s, rss %.1f MB, post after rest %d)\n%s\n", before, after, rss,
                     alive, qPrintable(st.log()));
        return 1;
    }
    // The process's own count is in clock ticks (10 ms): too coarse for a few milliseconds a
    // minute. The threads' nanosecond counts are exact as long as none ended in the interval
    // (the keep-alive thread is replaced when the server ends an IDLE); when one did, the
    // larger of the two counts.
    qint64 ns = 0;
    bool sameThreads = true;
    for (auto it = nsBefore.begin(); it != nsBefore.end(); ++it)
        sameThreads = sameThreads && nsAfter.contains(it.key());
    for (auto it = nsAfter.begin(); it != nsAfter.end(); ++it)
        ns += it.value() - nsBefore.value(it.key());
    const double cpu = sameThreads ? ns / 1e9 : std::max(ns / 1e9, after - before);
    const double percent = cpu / seconds * 100.0;
    std::printf("idle, all three sources on, %d s: cpu %.4f %% of one core (%.4f s%s; in clock ticks %.2f s; goal 0.05 %%)\n",
                seconds, percent, cpu, sameThreads ? " by thread" : ", a thread ended: the larger count", after - before);
    std::printf("idle, all three sources on: resident memory %.1f MB (goal 40 MB), %d threads\n", rss, live);
    for (auto it = nsAfter.begin(); it != nsAfter.end(); ++it) {
        const bool known = nsBefore.contains(it.key());
        std::printf("  thread %s (%s): %.2f ms on CPU, %lld wake-ups%s\n", qPrintable(it.key()),
                    qPrintable(names.value(it.key())),
                    (it.value() - nsBefore.value(it.key())) / 1e6,
                    static_cast<long long>(switchesAfter.value(it.key()) - switchesBefore.value(it.key())),
                    known ? "" : " (started during the interval)");
    }
    // What the resident memory is made of.
    std::printf("resident memory at rest (smaps_rollup):");
    for (const auto& [name, mb] : rollup)
        if (name == QLatin1String("Rss") || name.startsWith(QLatin1String("Pss")) || name.endsWith(QLatin1String("_Clean"))
            || name.endsWith(QLatin1String("_Dirty")) || name == QLatin1String("Anonymous"))
            std::printf(" %s %.1f", qPrintable(name), mb);
    std::printf(" (MB)\n");
    double shown = 0;
    for (int i = 0; i < byMapping.size() && i < 25; ++i) {
        std::printf("  %6.2f MB  %s\n", byMapping[i].second, qPrintable(byMapping[i].first));
        shown += byMapping[i].second;
    }
    double all = 0;
    for (const auto& m : byMapping)
        all += m.second;
    std::printf("  %6.2f MB  %d other mappings\n", all - shown, int(std::max<qsizetype>(0, byMapping.size() - 25)));
    return 0;
}
