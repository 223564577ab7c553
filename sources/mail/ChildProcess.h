#pragma once
// Runs an outside program with an argument vector (never through a shell) and waits for it,
// bounded. On POSIX it is spawned without forking the threaded process.
#include <QString>
#include <QStringList>

namespace ChildProcess {
enum class Outcome { Exited, NotStarted, TimedOut };
struct Result {
    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;
    QString error;
};
// Standard input, output and error go to the null device. At the bound the program is killed.
Result run(const QString& program, const QStringList& args, int timeoutMs);
}
