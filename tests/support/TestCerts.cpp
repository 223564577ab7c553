/*
 * Runs a shell script that fills a folder with test certificates, waits for it to end and then
 * checks that the expected files exist. Each failure goes through one helper that stores the
 * reason, if the caller wants it, and returns false.
 */
#include "support/TestCerts.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

bool TestCerts::make(const QString& dir, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Has to come before the spawn, because the child's log is opened inside this folder.
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create ") + dir);

    const QByteArray script = (TestSupport::supportDir() + QStringLiteral("/make_test_certs.sh")).toLocal8Bit();
    const QByteArray target = dir.toLocal8Bit();
    const QByteArray log = (dir + QStringLiteral("/make_test_certs.log")).toLocal8Bit();
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>(script.constData()),
                    const_cast<char*>(target.constData()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: standard output is opened on the log first, then standard error is made a
    // copy of it, so both share one file position.
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return fail(QStringLiteral("cannot start sh: ") + QString::fromLocal8Bit(std::strerror(rc)));

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A script ended by a signal has no exit code, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile f(QString::fromLocal8Bit(log));
        f.open(QIODevice::ReadOnly);
        return fail(QStringLiteral("make_test_certs.sh failed: ") + QString::fromLocal8Bit(f.readAll()));
    }
    // Exit code 0 alone is not enough: one absent file, such as expired.crt, fails the call and is
    // named in the error.
    const TestCerts made{dir};
    for (const QString& f : {made.caFile(), made.wrongCaFile(), made.serverCert(), made.serverKey(),
                            made.expiredServerCert(), made.addressesServerCert()})
        if (!QFile::exists(f))
            return fail(QStringLiteral("missing ") + f);
    return true;
}
