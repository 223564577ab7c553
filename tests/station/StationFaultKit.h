#pragma once
// Shared by the fault and quiet-week tests of the running station: one alarm through each
// source, the posts that carry it, and what the program's process holds (/proc).
#include "station/StationRun.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace StationFaultKit {

// The posts to the alarm endpoint whose form contains `fragment` (form-encoded).
inline int postsWith(StationRun::Peers& peers, const QByteArray& fragment)
{
    int n = 0;
    for (const ServiceRequest& r : peers.service.requests())
        n += r.path == QStringLiteral("/api/alarm") && r.body.contains(fragment);
    return n;
}

inline QString postsText(StationRun::Peers& peers)
{
    QString out;
    for (const ServiceRequest& r : peers.service.requests())
        out += r.path + QLatin1Char(' ') + QString::fromUtf8(r.body) + QLatin1Char('\n');
    return out;
}

// A pager text from the Swissphone decoder on the pty: the text, CR, LF, NUL as reads of their own.
inline bool sendPager(StationRun::Peers& peers, const QByteArray& text)
{
    for (const QByteArray& chunk : {text, QByteArray("\r"), QByteArray("\n"), QByteArray("\0", 1)}) {
        if (!peers.pty.send(chunk))
            return false;
        PtyPair::pause();
    }
    return true;
}

// A mail file written beside the watched folder and renamed into it, as a delivery agent does
// (the watcher reads every file written in the folder, so a temporary name there is read too).
inline bool dropFile(StationRun::Peers& peers, const QString& name, const QString& keyword)
{
    const QDir folder(peers.folder.path());
    QFile f(QDir(peers.staging.path()).filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The watcher reads only mail with a "Sender" header.
    f.write("Sender: lst@example.org\r\n" + StationRun::alarmMail(keyword, QStringLiteral("Weg 2")));
    f.close();
    return QFile::rename(f.fileName(), folder.filePath(name));
}

// A station with every peer, its program started and listening.
struct RunningStation {
    StationRun::Peers peers;
    StationKit::Station st;
    std::unique_ptr<StationRun::Program> app;
    bool peersUp = false;

    // Every peer started (once); an empty text, else what failed.
    QString startPeers()
    {
        if (!peersUp) {
            const QString failed = peers.start();
            if (!failed.isEmpty())
                return failed;
            peersUp = true;
        }
        return {};
    }
    // Peers up, the station configured (`more` on top), the program started (with waits scaled
    // by `scale` unless it is 0) and listening on every source.
    ::testing::AssertionResult start(double scale, const QMap<QString, QString>& more = {})
    {
        const QString failed = startPeers();
        if (!failed.isEmpty())
            return ::testing::AssertionFailure() << failed.toStdString();
        StationRun::configure(st, peers, more);
        app = std::make_unique<StationRun::Program>(st, peers);
        app->setTimeScale(scale);
        return relaunch();
    }
    ::testing::AssertionResult relaunch()
    {
        if (!app->start())
            return ::testing::AssertionFailure() << "program did not start";
        if (!app->waitUntilListening(peers, 30000))
            return ::testing::AssertionFailure() << st.log().toStdString() << app->output().toStdString();
        return ::testing::AssertionSuccess();
    }
    // The program is still up; stopped, its sanitizer builds reported nothing, and the log
    // holds no mailbox password.
    void expectHealthyAndStop()
    {
        EXPECT_TRUE(app->running()) << app->output().toStdString();
        app->stop();
        for (const char* report : {"ThreadSanitizer", "AddressSanitizer", "runtime error:"})
            EXPECT_FALSE(app->output().contains(QLatin1String(report))) << app->output().toStdString();
        EXPECT_FALSE(st.log().contains(Dovecot::password()));
    }
};

// What the process holds, from /proc.
struct Holdings {
    int threads = -1;
    int fds = -1;
    qint64 rssKb = -1;
};

inline Holdings holdings(qint64 pid)
{
    Holdings h;
    const QString base = QStringLiteral("/proc/") + QString::number(pid);
    h.threads = int(QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    h.fds = int(QDir(base + QStringLiteral("/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
    QFile status(base + QStringLiteral("/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                h.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return h;
}

// Waits until every fragment was posted, then a little longer so a second post would show;
// true when each was posted exactly once.
inline ::testing::AssertionResult eachPostedOnce(StationRun::Peers& peers, const QList<QByteArray>& fragments,
                                                 int timeoutMs, int settleMs = 3000)
{
    const bool all = StationRun::waitFor([&] {
        for (const QByteArray& f : fragments)
            if (postsWith(peers, f) == 0)
                return false;
        return true;
    }, timeoutMs);
    if (all)
        QThread::msleep(settleMs);
    QString wrong;
    for (const QByteArray& f : fragments) {
        const int n = postsWith(peers, f);
        if (n != 1)
            wrong += QString::fromUtf8(f) + QStringLiteral(" posted ") + QString::number(n) + QStringLiteral("x; ");
    }
    if (wrong.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong.toStdString() << "\nposts:\n" << postsText(peers).toStdString();
}

} // namespace StationFaultKit
