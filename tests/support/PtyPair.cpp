/*
 * Spawns socat to join two pseudo-terminals and keeps the peer end open, so a test can trade bytes
 * with whatever opens the other end. start() makes a fresh temporary folder while restart() keeps
 * the old one; both then go through launch(), which fills m_pid and m_peerFd. stop() undoes that
 * but leaves m_dir and m_error alone, so the link names and the failure text outlive it. send()
 * and receive() share the non-blocking m_peerFd and wait for it with poll().
 */
#include "support/PtyPair.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

PtyPair::~PtyPair() { stop(); }

QString PtyPair::port() const { return m_dir ? m_dir->filePath(QStringLiteral("ttyA")) : QString(); }
QString PtyPair::peer() const { return m_dir ? m_dir->filePath(QStringLiteral("ttyB")) : QString(); }

bool PtyPair::start()
{
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    return launch();
}

bool PtyPair::restart()
{
    stop();
    if (!m_dir) {
        m_error = QStringLiteral("never started");
        return false;
    }
    // socat removes its links when it ends; a new one must not find the old ones.
    QFile::remove(port());
    QFile::remove(peer());
    return launch();
}

bool PtyPair::launch()
{
    const QByteArray a = "pty,raw,echo=0,link=" + port().toLocal8Bit();
    const QByteArray b = "pty,raw,echo=0,link=" + peer().toLocal8Bit();
    const QByteArray logFile = m_dir->filePath(QStringLiteral("socat.log")).toLocal8Bit();
    // The array holds bare pointers into logFile, a and b, so these must stay alive and unchanged
    // until posix_spawnp returns.
    std::vector<char*> argv = {const_cast<char*>("socat"), const_cast<char*>("-d"), const_cast<char*>("-d"),
        const_cast<char*>("-lf"), const_cast<char*>(logFile.constData()), const_cast<char*>(a.constData()),
        const_cast<char*>(b.constData()), nullptr};
    if (posix_spawnp(&m_pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        m_error = QStringLiteral("cannot start socat");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The spawn returns before socat has made its links. exists() follows a link, so a name counts
    // only once its terminal is there.
    while (!(QFileInfo::exists(port()) && QFileInfo::exists(peer()))) {
        if (std::chrono::steady_clock::now() > deadline) {
            m_error = QStringLiteral("socat made no pseudo-terminals");
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // O_NOCTTY keeps this from becoming the test's controlling terminal, O_NONBLOCK leaves the
    // waiting to poll() with its limits, and O_CLOEXEC stops later child processes from holding
    // the end open.
    m_peerFd = ::open(peer().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_peerFd < 0) {
        m_error = QStringLiteral("cannot open the peer end");
        stop();
        return false;
    }
    return true;
}

void PtyPair::stop()
{
    if (m_peerFd >= 0)
        ::close(m_peerFd);
    m_peerFd = -1;
    // The check matters because kill() with -1 would signal every process it may reach.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
}

bool PtyPair::send(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes: if 4 of 10 went out, the next round offers the
        // remaining 6.
        const ssize_t n = ::write(m_peerFd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{m_peerFd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

void PtyPair::pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

QByteArray PtyPair::receive(int count, int timeoutMs)
{
    QByteArray got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
        // Recomputed each round so that bytes trickling in cannot stretch the total wait: with a
        // limit of 1000 ms and 300 ms gone, poll() gets 700.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{m_peerFd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[256];
        // Reads whatever is there, up to 256 bytes, so the result can be longer than count.
        const ssize_t n = ::read(m_peerFd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return got;
}
