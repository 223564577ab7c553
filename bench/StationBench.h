#pragma once
// For the station benchmarks: the program started as a station with its peers, and what /proc
// tells about it (CPU time, resident memory, per-thread CPU and wake-ups, memory by mapping).
#include "station/StationRun.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace StationBench {

// The peers and the program with all three sources on, up and listening.
struct Run {
    StationRun::Peers peers;
    StationKit::Station st;
    std::unique_ptr<StationRun::Program> app;

    // False after telling on standard error what failed.
    bool start()
    {
        const QString failed = peers.start();
        if (!failed.isEmpty()) {
            std::fprintf(stderr, "peers: %s\n", qPrintable(failed));
            return false;
        }
        StationRun::configure(st, peers);
        app = std::make_unique<StationRun::Program>(st, peers);
        if (!app->start() || !app->waitUntilListening(peers, 30000)) {
            std::fprintf(stderr, "the station did not come up:\n%s\n%s\n", qPrintable(st.log()), qPrintable(app->output()));
            return false;
        }
        return true;
    }
};

// User plus system time of the whole process, in seconds (also of threads that ended).
inline double cpuSeconds(qint64 pid)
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

// A "Name:   1234 kB" field of /proc/PID/status in MB; -1 when absent.
inline double statusMb(qint64 pid, const QByteArray& field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

inline double residentMb(qint64 pid) { return statusMb(pid, "VmRSS"); }

// One number per live thread from one of its /proc files, keyed by thread id.
inline QMap<QString, qint64> perThread(qint64 pid, const QString& file, const std::function<qint64(const QByteArray&)>& read)
{
    QMap<QString, qint64> out;
    const QString task = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(task + tid + QLatin1Char('/') + file);
        if (f.open(QIODevice::ReadOnly))
            out.insert(tid, read(f.readAll()));
    }
    return out;
}

// On-CPU nanoseconds per live thread (schedstat).
inline QMap<QString, qint64> threadNs(qint64 pid)
{
    return perThread(pid, QStringLiteral("schedstat"), [](const QByteArray& t) { return t.split(' ').first().toLongLong(); });
}

// Context switches per live thread (voluntary and forced): how often each was woken.
inline QMap<QString, qint64> threadSwitches(qint64 pid)
{
    return perThread(pid, QStringLiteral("status"), [](const QByteArray& t) {
        qint64 n = 0;
        for (const QByteArray& line : t.split('\n'))
            if (line.contains("ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        return n;
    });
}

// Thread names (comm) per live thread.
inline QMap<QString, QString> threadNames(qint64 pid)
{
    QMap<QString, QString> out;
    const QString task = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(task + tid + QStringLiteral("/comm"));
        if (f.open(QIODevice::ReadOnly))
            out.insert(tid, QString::fromLocal8Bit(f.readAll().trimmed()));
    }
    return out;
}

// The "Name: N kB" lines of /proc/PID/smaps_rollup, in MB.
inline QList<QPair<QString, double>> rollup(qint64 pid)
{
    QList<QPair<QString, double>> out;
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0 || !line.endsWith(" kB"))
            continue;
        out.append({QString::fromLatin1(line.left(colon)), line.mid(colon + 1).trimmed().split(' ').first().toDouble() / 1024.0});
    }
    return out;
}

// Resident memory in MB by what is mapped (a library or file by its name, "[heap]", "[stack]",
// anonymous mappings as "[anon]"), the largest first.
inline QList<QPair<QString, double>> residentByMapping(qint64 pid)
{
    QMap<QString, double> sum;
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString current;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const bool header = line.at(0) != ' ' && !line.contains(": ") && line.indexOf('-') > 0
            && line.indexOf('-') < line.indexOf(' ');
        if (header) {
            // address perms offset dev inode [path]
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 6) {
                const QString path = QString::fromLocal8Bit(parts.mid(5).join(' '));
                current = path.startsWith(QLatin1Char('/')) ? path.section(QLatin1Char('/'), -1) : path;
            } else {
                current = QStringLiteral("[anon]");
            }
        } else if (line.startsWith("Rss:")) {
            sum[current] += line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    QList<QPair<QString, double>> out;
    for (auto it = sum.begin(); it != sum.end(); ++it)
        out.append({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

} // namespace StationBench
