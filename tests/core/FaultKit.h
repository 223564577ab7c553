#pragma once
// Shared by the fault tests: the program run as a process that the test watches while it runs
// (its log file read as it grows, killed when the test says so), and a gate in front of the
// HTTPS double that refuses connections until it is opened.
#include "StationKit.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace FaultKit {

using StationKit::Station;

// One log line with the time it carries.
struct LogLine {
    qint64 ms = 0; // since the epoch
    QString text;  // "LEVEL logger: message"
};

// The lines of the station's log file that contain `part`, in order.
inline std::vector<LogLine> logLines(const Station& st, const QString& part)
{
    std::vector<LogLine> out;
    for (const QString& line : st.log().split(QLatin1Char('\n'))) {
        if (line.size() < 24 || !line.contains(part))
            continue;
        const QDateTime t = QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        out.push_back({t.isValid() ? t.toMSecsSinceEpoch() : 0, line.mid(24)});
    }
    return out;
}

// Waits until the log holds at least `count` lines containing `part`; false at the time-out.
inline bool waitForLog(const Station& st, const QString& part, std::size_t count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (logLines(st, part).size() < count) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The program running in a station's folder without a display.
class Program {
public:
    Program(const Station& st, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESSALINE_TIME_SCALE"})
            env.remove(QString::fromLatin1(name));
        m_p.setProcessEnvironment(env);
        m_p.setWorkingDirectory(st.dir());
        m_p.start(TestSupport::appPath(), args);
        m_started = m_p.waitForStarted(10000);
        EXPECT_TRUE(m_started) << m_p.errorString().toStdString();
    }
    ~Program() { kill(); }

    qint64 pid() const { return m_p.processId(); }
    // Waits for the end; true when it ended by itself with status 0.
    bool finishedWithZero(int timeoutMs)
    {
        if (!m_started || !m_p.waitForFinished(timeoutMs))
            return false;
        return m_p.exitStatus() == QProcess::NormalExit && m_p.exitCode() == 0;
    }
    bool running() const { return m_p.state() != QProcess::NotRunning; }
    // SIGKILL, as a power cut or a task manager would end it.
    void kill()
    {
        if (m_started && m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(10000);
        }
    }
    QString output() { return QString::fromLocal8Bit(m_p.readAllStandardOutput() + m_p.readAllStandardError()); }

private:
    QProcess m_p;
    bool m_started = false;
};

// A TCP port on loopback that refuses every connection (nothing listens) until open() makes
// it forward each connection to `targetPort`: the alarm service "down", then "up". TLS passes
// through untouched, so the program still checks the double's certificate.
class Gate {
public:
    explicit Gate(int targetPort) : m_target(targetPort)
    {
        // The port stays bound but does not listen: connections are refused, and no other test
        // running meanwhile can take the port before open().
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        EXPECT_NE(m_port, 0);
    }
    ~Gate()
    {
        m_stop = true;
        if (m_accept.joinable())
            m_accept.join(); // the accept loop closes the socket
        else if (m_listen >= 0)
            ::close(m_listen);
        std::lock_guard lock(m_mutex);
        for (auto& t : m_pumps)
            t.join();
    }
    int port() const { return m_port; }
    QString domain() const { return QStringLiteral("localhost:") + QString::number(m_port); }

    // From now on connections are accepted and forwarded.
    bool open()
    {
        if (m_port == 0 || ::listen(m_listen, 16) != 0)
            return false;
        m_accept = std::thread([this] { acceptLoop(); });
        return true;
    }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    void acceptLoop()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = loopback(m_target);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_pumps.emplace_back([this, client, server] { pump(client, server); });
        }
        ::close(m_listen);
    }

    static bool sendAll(int fd, const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= std::size_t(n);
        }
        return true;
    }

    // Copies both ways until either side closes.
    void pump(int a, int b)
    {
        char buf[16384];
        bool open = true;
        while (open && !m_stop) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0 || !sendAll(i == 0 ? b : a, buf, std::size_t(n)))
                    open = false;
            }
        }
        ::close(a);
        ::close(b);
    }

    int m_target;
    int m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<std::thread> m_pumps;
};

} // namespace FaultKit
