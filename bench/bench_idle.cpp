// The station at rest: the program as a process with all three sources on (a pager decoder on
// a socat pty, an IMAP mailbox in Dovecot with IDLE, a watched folder), left alone. CPU time
// over the interval from /proc (user + system, all threads, also those that ended) and the
// resident memory at its end.
//
// usage: bench_idle [seconds]   (default 60)
#include "station/StationRun.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdio>
#include <unistd.h>

namespace {

// User plus system time of the whole process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which may hold blanks: state is field 3, utime 14, stime 15.
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 13)
        return -1;
    return double(rest.at(11).toLongLong() + rest.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double residentMb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// On-CPU nanoseconds per live thread (schedstat), keyed by thread id, to show where the time goes.
QMap<QString, qint64> threadNs(qint64 pid)
{
    QMap<QString, qint64> out;
    const QString task = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(task + tid + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            out.insert(tid, f.readAll().split(' ').first().toLongLong());
    }
    return out;
}

// Wake-ups per thread over the interval (voluntary and forced context switches).
QMap<QString, qint64> threadSwitches(qint64 pid)
{
    QMap<QString, qint64> out;
    const QString task = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(task + tid + QStringLiteral("/status"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        qint64 n = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        out.insert(tid, n);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    StationRun::Peers peers;
    const QString failed = peers.start();
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "peers: %s\n", qPrintable(failed));
        return 1;
    }
    StationKit::Station st;
    StationRun::configure(st, peers);
    StationRun::Program app(st, peers);
    if (!app.start() || !app.waitUntilListening(peers, 30000)) {
        std::fprintf(stderr, "the station did not come up:\n%s\n%s\n", qPrintable(st.log()), qPrintable(app.output()));
        return 1;
    }
    // Start-up work (window, first IDLE, list loads) is over before the interval begins.
    QThread::sleep(5);
    const qint64 pid = app.pid();
    const double before = cpuSeconds(pid);
    const QMap<QString, qint64> nsBefore = threadNs(pid);
    const QMap<QString, qint64> switchesBefore = threadSwitches(pid);
    QThread::sleep(seconds);
    const double after = cpuSeconds(pid);
    const QMap<QString, qint64> nsAfter = threadNs(pid);
    const QMap<QString, qint64> switchesAfter = threadSwitches(pid);
    const double rss = residentMb(pid);
    const int live = int(nsAfter.size());

    // The sources still listen after the rest: one file through the watcher.
    QFile f(QDir(peers.folder.path()).filePath(QStringLiteral("after-rest.eml")));
    if (f.open(QIODevice::WriteOnly))
        f.write(StationRun::alarmMail(QStringLiteral("NACHRUHE"), QStringLiteral("Weg 3")));
    f.close();
    const bool alive = StationRun::waitFor([&] { return peers.postsOf(QStringLiteral("NACHRUHE")) == 1; }, 15000);
    app.stop();
    if (before < 0 || after < 0 || rss < 0 || !alive) {
        std::fprintf(stderr, "no figures (cpu %.2f..%.2f s, rss %.1f MB, post after rest %d)\n%s\n", before, after, rss,
                     alive, qPrintable(st.log()));
        return 1;
    }
    const double percent = (after - before) / seconds * 100.0;
    std::printf("idle, all three sources on, %d s: cpu %.3f %% of one core (%.2f s; goal 0.05 %%)\n", seconds, percent,
                after - before);
    std::printf("idle, all three sources on: resident memory %.1f MB (goal 40 MB), %d threads\n", rss, live);
    for (auto it = nsAfter.begin(); it != nsAfter.end(); ++it) {
        const bool known = nsBefore.contains(it.key());
        std::printf("  thread %s: %.2f ms on CPU, %lld wake-ups%s\n", qPrintable(it.key()),
                    (it.value() - nsBefore.value(it.key())) / 1e6,
                    static_cast<long long>(switchesAfter.value(it.key()) - switchesBefore.value(it.key())),
                    known ? "" : " (started during the interval)");
    }
    return 0;
}
