/*
 * Runs a program without a shell and waits for it with a time limit, through QProcess on Windows
 * and posix_spawnp elsewhere. Both versions start from a Result that says NotStarted and change
 * the outcome only once the program has ended or was killed at the limit. A negative exit code
 * with Exited means that it ended abnormally.
 */
#include "ChildProcess.h"

#include <QByteArray>
#include <QFile>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
extern char** environ;
#endif

namespace ChildProcess {

#ifdef Q_OS_WIN
Result run(const QString& program, const QStringList& args, int timeoutMs)
{
    Result r;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    // The start has its own limit of 10 seconds, which is not taken from timeoutMs.
    if (!p.waitForStarted(10000)) {
        r.error = p.errorString();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.outcome = Outcome::TimedOut;
        return r;
    }
    r.outcome = Outcome::Exited;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}
#else
Result run(const QString& program, const QStringList& args, int timeoutMs)
{
    Result r;
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    // The argv entries point into the buffers in bytes, so bytes must stay alive and unchanged
    // until the spawn.
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so rc is read here and not errno.
    if (rc != 0) {
        r.error = QString::fromLocal8Bit(std::strerror(rc));
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // Polling comes before the deadline check, so a program that has already ended counts as
        // Exited even with a timeout of 0.
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            r.outcome = Outcome::Exited;
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return r;
        }
        if (w < 0 && errno != EINTR) {
            r.error = QString::fromLocal8Bit(std::strerror(errno));
            return r;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.outcome = Outcome::TimedOut;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
#endif

} // namespace ChildProcess
