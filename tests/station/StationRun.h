#pragma once
// The program run as a station runs it: a process started without arguments in a station
// folder whose settings switch on all three sources (a pager decoder on a socat pty, an IMAP
// mailbox in Dovecot, a watched folder), posting to the HTTPS double. For the station tests
// and the idle benchmark.
//
//   StationRun::Peers peers;
//   ASSERT_EQ(peers.start(), QString());
//   StationKit::Station st;
//   StationRun::configure(st, peers);
//   StationRun::Program app(st, peers);
//   ASSERT_TRUE(app.start()) << app.output().toStdString();
//   ASSERT_TRUE(app.waitUntilListening(peers, 30000)) << st.log().toStdString();
//   ... peers.dovecot.deliver(...), files into peers.folder ...
//   app.stop();   // by its pid
#include "core/StationKit.h"
#include "support/Dovecot.h"
#include "support/PtyPair.h"
#include "support/ServiceDouble.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/wait.h>

namespace StationRun {

// Polls `done` every 50 ms until it holds or `timeoutMs` passed.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

struct Peers {
    ServiceDouble service;
    Dovecot dovecot;
    PtyPair pty;
    QTemporaryDir folder; // the watched folder
    QTemporaryDir staging; // beside it: where files are written before they are renamed in

    // Starts every peer; an empty text, else what failed.
    QString start()
    {
        std::signal(SIGPIPE, SIG_IGN);
        if (!service.start())
            return QStringLiteral("double: ") + service.errorString();
        if (!dovecot.start())
            return QStringLiteral("dovecot: ") + dovecot.errorString();
        if (!pty.start())
            return QStringLiteral("pty: ") + pty.errorString();
        if (!folder.isValid() || !staging.isValid())
            return QStringLiteral("no temporary folder");
        return {};
    }

    // Posts to the alarm endpoint whose form has exactly this keyword (the mail layout keeps
    // the blanks around it).
    int postsOf(const QString& keyword)
    {
        const QRegularExpression type(QStringLiteral("^type=\\+*") + QRegularExpression::escape(keyword)
                                      + QStringLiteral("\\+*&"));
        int n = 0;
        for (const ServiceRequest& r : service.requests())
            n += r.path == QStringLiteral("/api/alarm") && type.match(QString::fromUtf8(r.body)).hasMatch();
        return n;
    }
    int alarmPosts()
    {
        int n = 0;
        for (const ServiceRequest& r : service.requests())
            n += r.path == QStringLiteral("/api/alarm");
        return n;
    }
};

// An alarm mail of the layout the station reads ("Stichwort:" and "Ort:" lines).
inline QByteArray alarmMail(const QString& keyword, const QString& place)
{
    return Dovecot::mail(QStringLiteral("Leitstelle <lst@example.org>"), QStringLiteral("Einsatz"),
                         QStringLiteral("Stichwort: ") + keyword + QStringLiteral("\r\nOrt: ") + place
                             + QStringLiteral("\r\n"));
}

// A first start of the station, then an authenticated level-3 station with all three sources on;
// `more` replaces or adds keys (a POP3 mailbox, another service address).
inline void configure(StationKit::Station& st, Peers& peers, const QMap<QString, QString>& more = {})
{
    st.prepare(peers.service, 3, QStringLiteral("Wache-K3y"),
        {{QStringLiteral("portAktiv"), QStringLiteral("true")}, {QStringLiteral("ComPort"), peers.pty.port()},
         {QStringLiteral("deviceType"), QStringLiteral("1")},
         {QStringLiteral("emailSerice"), QStringLiteral("true")},
         {QStringLiteral("emailServiceText"), QStringLiteral("Deaktivieren")},
         {QStringLiteral("mailPop3Host"), QStringLiteral("localhost")},
         {QStringLiteral("mailStoreType"), QStringLiteral("imap")},
         {QStringLiteral("emailPort"), QString::number(peers.dovecot.imapsPort())},
         {QStringLiteral("mailCaFile"), peers.dovecot.caFile()},
         {QStringLiteral("emailModell"), QStringLiteral("1")},
         {QStringLiteral("fileReader"), QStringLiteral("true")},
         {QStringLiteral("filepath"), peers.folder.path()}});
    st.put({{QStringLiteral("ECmailUser"), st.encrypt(Dovecot::user())},
            {QStringLiteral("ECmailPassword"), st.encrypt(Dovecot::password())}});
    st.writeList<SearchCode>(QStringLiteral("e.tmp"), StationKit::records<SearchCode>(
        {{QStringLiteral("Stichwort:"), 1}, {QStringLiteral("Ort:"), 2}}));
    if (!more.isEmpty())
        st.put(more);
}

// The program (its test build, which opens the pty as a serial port), started without arguments
// in the station folder with the offscreen window.
class Program {
public:
    Program(const StationKit::Station& st, const Peers& peers) : m_st(st), m_port(peers.pty.port()) {}
    ~Program() { stop(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Every wait of the program scaled by this factor (0 < scale < 1) from the next start().
    void setTimeScale(double scale) { m_timeScale = scale; }

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "TESSALINE_TIME_SCALE"})
            env.remove(QString::fromLatin1(name));
        if (m_timeScale > 0.0)
            env.insert(QStringLiteral("TESSALINE_TIME_SCALE"), QString::number(m_timeScale));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TESSALINE_TEST_PORTS"), m_port);
        m_proc.setProcessEnvironment(env);
        m_proc.setWorkingDirectory(m_st.dir());
        // A file, not a pipe: a station left alone must never block on a full pipe.
        m_proc.setStandardOutputFile(outputFile());
        m_proc.setStandardErrorFile(outputFile(), QIODevice::Append);
        m_proc.start(QStringLiteral(TESS_STATION_APP_PATH), {});
        return m_proc.waitForStarted(10000);
    }

    qint64 pid() const { return m_proc.processId(); }
    bool running() const { return m_proc.state() == QProcess::Running; }
    QString output() const
    {
        QFile f(outputFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // Until the serial reader and the watcher run and the mailbox is logged in and idle.
    bool waitUntilListening(Peers& peers, int timeoutMs)
    {
        const bool up = waitFor([&] {
            const QString log = m_st.log();
            return !running()
                || (log.contains(QStringLiteral("Serielle Auswertung gestartet.")) && log.contains(QStringLiteral("fileReader!"))
                    && peers.dovecot.log().contains(QStringLiteral("Login:")));
        }, timeoutMs);
        // IDLE follows the login in a moment.
        QThread::msleep(1000);
        const bool onThePty = !m_st.log().contains(QStringLiteral("serieller Port konnte nicht"));
        return up && running() && onThePty;
    }

    // Ends the program by its pid: asked first, killed after 5 s.
    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_proc.processId()), SIGTERM);
        if (!m_proc.waitForFinished(5000)) {
            ::kill(static_cast<pid_t>(m_proc.processId()), SIGKILL);
            m_proc.waitForFinished(5000);
        }
    }

    // SIGKILL by its pid, as a power cut or the task manager ends it.
    void kill()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_proc.processId()), SIGKILL);
        m_proc.waitForFinished(5000);
    }

private:
    QString outputFile() const { return m_st.path(QStringLiteral("console.txt")); }

    const StationKit::Station& m_st;
    const QString m_port;
    double m_timeScale = 0.0;
    QProcess m_proc;
};

} // namespace StationRun
