// The station's log: console line format, which stream and file each record reaches, the
// numbering of the log file between running instances, and whole lines from many threads.
#include "log/EreignisFormatter.h"
#include "log/FileLogHandler.h"
#include "log/Logger.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the child's environment as an explicit argument, and POSIX leaves it to the
// program to declare this variable itself.
extern char** environ;

namespace {

// Builds the instant from local time, because the formatter prints local time: the expected
// strings then hold in whatever time zone the test machine runs.
qint64 localMillis(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

struct HelperRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the helper to its end in `cwd`, which is where its log files appear, and returns both
// streams separately. The checks are EXPECT because ASSERT needs a function returning void; after
// a failed start the caller still gets a result, so it has to check the exit code itself.
HelperRun runHelper(const QString& cwd, const QString& mode)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(TESS_LOG_HELPER), {mode});
    EXPECT_TRUE(p.waitForStarted());
    // Gives the helper end of file on standard input, so a mode that waits for input cannot hang
    // the test.
    p.closeWriteChannel();
    // While it waits, QProcess also collects both output streams, so a helper that writes more
    // than a pipe holds does not block.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Console text with each line's time stamp checked and removed.
QStringList consoleLines(const QString& text)
{
    static const QRegularExpression stamp(QStringLiteral("^[0-3]\\d\\.[01]\\d\\. [0-2]\\d:[0-5]\\d:[0-5]\\d - "));
    QStringList out;
    // Text that ends with a line feed splits into its lines plus one empty last element, which is
    // dropped below. Empty text gives a single empty element and so an empty list.
    QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.isEmpty() || lines.last().isEmpty()) << "the last line ends with a line feed";
    lines.removeLast();
    for (const QString& line : lines) {
        const auto m = stamp.match(line);
        // A line without a stamp is marked, not dropped: the second line of a two-line message
        // shows up as "(no stamp) Zeilen", and a torn line cannot pass for a whole one.
        out << (m.hasMatch() ? line.mid(m.capturedLength()) : QStringLiteral("(no stamp) ") + line);
    }
    return out;
}

// A file that cannot be opened gives "(missing)", so it never compares equal to an existing empty
// file.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(missing)");
}

// Log file lines without their time stamps.
QStringList fileLines(const QString& path)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    QStringList out;
    // Blank lines are skipped here, and a line without a stamp stays as it is, indentation
    // included. That is how the failure text under a record can be compared as "    why".
    for (const QString& line : readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = stamp.match(line);
        out << (m.hasMatch() ? line.mid(m.capturedLength()) : line);
    }
    return out;
}

} // namespace

TEST(EreignisFormatter, FormatsTheConsoleLine)
{
    struct Case {
        Level level;
        QString message;
        qint64 millis;
        const char* line;
    };
    // The edge cases: 999 milliseconds are cut off, so 52.999 s prints as 52; placeholders such as
    // %1 and {} pass through unchanged; a line feed inside the message stays. A null message
    // prints "null", while an empty one prints nothing after the colon.
    const std::vector<Case> cases = {
        {Level::Info, QStringLiteral("Log Created. Tessaline Version: 10075"), localMillis(2026, 12, 17, 0, 9, 52, 999),
         "17.12. 00:09:52 - INFO: Log Created. Tessaline Version: 10075\n"},
        {Level::Severe, QStringLiteral("%1 %s %n {}"), localMillis(2027, 1, 2, 23, 5, 7), "02.01. 23:05:07 - SEVERE: %1 %s %n {}\n"},
        {Level::Warning, QStringLiteral("zwei\nZeilen"), localMillis(2026, 7, 31, 12, 0, 0), "31.07. 12:00:00 - WARNING: zwei\nZeilen\n"},
        {Level::Config, QString(), localMillis(2026, 3, 1, 1, 2, 3), "01.03. 01:02:03 - CONFIG: null\n"},
        {Level::Fine, QStringLiteral(""), localMillis(2026, 3, 1, 1, 2, 3), "01.03. 01:02:03 - FINE: \n"},
        {Level::Finer, QStringLiteral("\u00e4"), localMillis(2026, 3, 1, 1, 2, 3), "01.03. 01:02:03 - FINER: \u00e4\n"},
        {Level::Finest, QStringLiteral("x"), localMillis(2026, 3, 1, 1, 2, 3), "01.03. 01:02:03 - FINEST: x\n"},
    };
    EreignisFormatter f;
    for (const Case& c : cases) {
        // The last field, the failure text, must not appear in the console line; the file handler
        // does write it.
        const LogRecord r{c.level, QStringLiteral("net.velmor.TELVORIX"), c.message, c.millis, QStringLiteral("ignored failure")};
        EXPECT_EQ(f.format(r), QString::fromUtf8(c.line));
    }
}

// Each thread formats its own fixed instant through one shared formatter. If the formatter kept a
// time or buffer between calls without protection, one thread's date would turn up in another's
// line.
TEST(EreignisFormatter, SharedFormatterGivesEveryThreadItsOwnTime)
{
    EreignisFormatter shared;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    // Filled completely before the first thread starts and only read afterwards, so the threads
    // need no lock. For t = 3 the entry is "13.04. 03:13:23 - INFO: t".
    std::vector<std::pair<qint64, QString>> expected;
    for (int t = 0; t < 8; ++t)
        expected.emplace_back(localMillis(2026, 1 + t, 10 + t, t, 10 + t, 20 + t),
                              QStringLiteral("%1.%2. %3:%4:%5 - INFO: t\n")
                                  .arg(10 + t, 2, 10, QLatin1Char('0')).arg(1 + t, 2, 10, QLatin1Char('0'))
                                  .arg(t, 2, 10, QLatin1Char('0')).arg(10 + t).arg(20 + t));
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i)
                if (shared.format({Level::Info, QString(), QStringLiteral("t"), expected[t].first, QString()})
                    != expected[t].second)
                    ++wrong;
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Default handlers: a logger's records reach the root's handlers too, but a handler on both
// gets each record once.
TEST(Logger, DefaultHandlersGetEachRecordOnce)
{
    auto h = std::make_shared<LogCapture>();
    // The root logger is shared by the whole process, so its handlers are put back before the
    // result is checked.
    const auto saved = Logger::root()->handlers();
    Logger::root()->setHandlers({h});
    Logger* both = Logger::getLogger(QStringLiteral("test.both"));
    Logger* plain = Logger::getLogger(QStringLiteral("test.plain"));
    Logger* alone = Logger::getLogger(QStringLiteral("test.alone"));
    // The same handler now sits on this logger and on the root, so "a" would be captured twice if
    // the logger did not notice the repeat.
    both->addHandler(h);
    // This logger has no handler of its own and no longer passes records up, so "c" reaches nobody
    // and is absent from the expected list.
    alone->setUseParentHandlers(false);
    both->info(QStringLiteral("a"));
    plain->warning(QStringLiteral("b"));
    plain->fine(QStringLiteral("below the logger's level"));
    alone->severe(QStringLiteral("c"));
    Logger::root()->setHandlers(saved);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(h->messages(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(FileLogHandler, TakesTheFirstFreeNumberAndStartsEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pattern = dir.filePath(QStringLiteral("TELVORIX-log.%u.%g.txt"));
    // A leftover file that nobody holds open does not make its number taken: the handler must
    // reuse number 0 and empty the file.
    QFile old(dir.filePath(QStringLiteral("TELVORIX-log.0.0.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("line of the last run\n");
    old.close();

    FileLogHandler::Failure failure;
    auto first = FileLogHandler::open(pattern, &failure);
    ASSERT_TRUE(first) << failure.description.toStdString();
    EXPECT_EQ(first->fileName(), dir.filePath(QStringLiteral("TELVORIX-log.0.0.txt")));
    EXPECT_EQ(readText(first->fileName()), QString());
    // `first` is still open and holds number 0, so the same pattern leads to number 1.
    auto second = FileLogHandler::open(pattern, &failure);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->unit(), 1);
    first->publish({Level::Info, QStringLiteral("n"), QStringLiteral("one"), 0, QStringLiteral("why")});
    // From here the handler itself drops INFO, whatever a logger would let through. "dropped" must
    // therefore be missing from the file, while "one", written before, stays.
    first->setLevel(Level::Warning);
    first->publish({Level::Info, QStringLiteral("n"), QStringLiteral("dropped"), 0, QString()});
    EXPECT_EQ(fileLines(first->fileName()), (QStringList{QStringLiteral("INFO n: one"), QStringLiteral("    why")}));
    // Closing gives the number back although the object still exists. `third` then gets 0, not 2,
    // even with `second` still holding 1: the lowest free number wins.
    first->close();
    auto third = FileLogHandler::open(pattern, &failure);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->unit(), 0) << "a closed file's number is free again";
}

// Which record reaches which stream and the file, seen from outside the process.
TEST(LogSetup, RoutesRecordsByLevel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const HelperRun r = runHelper(dir.path(), QStringLiteral("route"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Standard output takes INFO; WARNING and SEVERE go to standard error, and CONFIG and below
    // reach the file alone. The streams are separate pipes, so order is checked within each one,
    // not between them.
    EXPECT_EQ(consoleLines(r.out), (QStringList{QStringLiteral("INFO: Log Created. Tessaline Version: 10075"),
                                                 QStringLiteral("INFO: m-info"), QStringLiteral("INFO: zwei"),
                                                 QStringLiteral("(no stamp) Zeilen"), QStringLiteral("INFO: o-info")}));
    EXPECT_EQ(consoleLines(r.err), (QStringList{QStringLiteral("SEVERE: m-severe"), QStringLiteral("WARNING: m-warning"),
                                                 QStringLiteral("SEVERE: o-severe")}));
    const QString m = QStringLiteral("net.velmor.TELVORIX: ");
    EXPECT_EQ(fileLines(dir.filePath(QStringLiteral("TELVORIX-log.0.0.txt"))),
              (QStringList{QStringLiteral("INFO ") + m + QStringLiteral("Log Created. Tessaline Version: 10075"),
                           QStringLiteral("SEVERE ") + m + QStringLiteral("m-severe"),
                           QStringLiteral("WARNING ") + m + QStringLiteral("m-warning"),
                           QStringLiteral("INFO ") + m + QStringLiteral("m-info"),
                           QStringLiteral("CONFIG ") + m + QStringLiteral("m-config"),
                           QStringLiteral("FINE ") + m + QStringLiteral("m-fine"),
                           QStringLiteral("FINER ") + m + QStringLiteral("m-finer"),
                           QStringLiteral("FINEST ") + m + QStringLiteral("m-finest"),
                           QStringLiteral("INFO ") + m + QStringLiteral("zwei"), QStringLiteral("Zeilen"),
                           QStringLiteral("SEVERE net.velmor.FilePreferences: o-severe"),
                           QStringLiteral("INFO net.velmor.FilePreferences: o-info")}));

    // With the console level above the split level, warnings still reach standard error.
    const HelperRun q = runHelper(dir.path(), QStringLiteral("quiet"));
    ASSERT_EQ(q.exitCode, 0);
    EXPECT_EQ(consoleLines(q.out), QStringList{QStringLiteral("INFO: Log Created. Tessaline Version: 10075")});
    EXPECT_EQ(consoleLines(q.err), (QStringList{QStringLiteral("SEVERE: m-severe"), QStringLiteral("WARNING: m-warning"),
                                                 QStringLiteral("SEVERE: o-severe")}));
    // Eleven records, one of them with two lines, make 12 lines. Had the second run appended to
    // the first run's file, there would be 24.
    EXPECT_EQ(fileLines(dir.filePath(QStringLiteral("TELVORIX-log.0.0.txt"))).size(), 12)
        << "the restart started the file anew";
}

// Numbers are held by living processes: while `a` runs, `b` must move on to 1, and once `a` is
// dead its number 0 goes to `c`, although `a` never closed its file.
TEST(LogSetup, SecondInstanceTakesTheNextNumberAndADeadOnesIsReused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto start = [&dir](QProcess& p) {
        p.setWorkingDirectory(dir.path());
        // canReadLine and readLine work on the current read channel, and the helper's READY line
        // is expected on standard error.
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(TESS_LOG_HELPER), {QStringLiteral("hold")});
        EXPECT_TRUE(p.waitForStarted());
        QString line;
        // Log lines that arrive before the READY line are skipped. A line already buffered is
        // taken without waiting; if nothing comes within a minute, or the helper ends, a text is
        // returned that matches no file name.
        while (!line.startsWith(QLatin1String("READY "))) {
            if (!p.canReadLine() && !p.waitForReadyRead(60000))
                return QStringLiteral("(no READY line)");
            line = QString::fromLocal8Bit(p.readLine()).trimmed();
        }
        return line.mid(6);
    };
    QProcess a, b, c;
    EXPECT_EQ(start(a), QStringLiteral("TELVORIX-log.0.0.txt"));
    EXPECT_EQ(start(b), QStringLiteral("TELVORIX-log.1.0.txt"));
    a.kill(); // dies holding its lock
    // `c` may start only after `a` is really gone; until then the system could still count its
    // lock as held.
    ASSERT_TRUE(a.waitForFinished());
    EXPECT_EQ(start(c), QStringLiteral("TELVORIX-log.0.0.txt"));
    for (QProcess* p : {&b, &c}) {
        // End of file on standard input is the helper's signal to leave, so these two close
        // normally and exit with 0.
        p->closeWriteChannel();
        EXPECT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    for (const char* name : {"TELVORIX-log.0.0.txt", "TELVORIX-log.1.0.txt"}) {
        // File 0 holds just the two lines of `c`: the ones `a` wrote went when the number was
        // reused.
        const QStringList lines = fileLines(dir.filePath(QString::fromLatin1(name)));
        EXPECT_EQ(lines, (QStringList{QStringLiteral("INFO net.velmor.TELVORIX: Log Created. Tessaline Version: 10075"),
                                      QStringLiteral("INFO net.velmor.TELVORIX: holding")}))
            << name;
    }
}

// Eight threads log 400 records each, odd numbers as WARNING and even ones as INFO, which gives 8
// * 200 lines per stream and 8 * 400 in the file.
TEST(LogSetup, EightThreadsWriteWholeLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const HelperRun r = runHelper(dir.path(), QStringLiteral("threads"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Long lines make it more likely that a write split in two shows up as mixed text, which the
    // anchored pattern then rejects.
    const QString pad(300, QLatin1Char('x'));
    const QRegularExpression line(QStringLiteral("^(INFO|WARNING): t(\\d) n(\\d+) ") + pad + QStringLiteral(" end$"));
    QSet<QString> seen;
    // An ASSERT in here leaves just this lambda, so after a broken line the test still goes on to
    // the other stream and the file.
    auto check = [&](const QStringList& lines, const QString& level) {
        EXPECT_EQ(lines.size(), 8 * 200) << level.toStdString();
        for (const QString& l : lines) {
            if (l.startsWith(QLatin1String("INFO: Log Created")))
                continue;
            const auto m = line.match(l);
            ASSERT_TRUE(m.hasMatch()) << l.left(120).toStdString();
            EXPECT_EQ(m.captured(1), level);
            EXPECT_EQ(m.captured(3).toInt() % 2 == 1, level == QLatin1String("WARNING"));
            // The key is thread/number, for example "3/17". Both streams fill the same set, so its
            // final size of 3200 shows that no record was lost or written twice in place of
            // another.
            seen.insert(m.captured(2) + QLatin1Char('/') + m.captured(3));
        }
    };
    QStringList out = consoleLines(r.out);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.takeFirst(), QStringLiteral("INFO: Log Created. Tessaline Version: 10075"));
    check(out, QStringLiteral("INFO"));
    check(consoleLines(r.err), QStringLiteral("WARNING"));
    EXPECT_EQ(seen.size(), 8 * 400);
    const QStringList file = fileLines(dir.filePath(QStringLiteral("TELVORIX-log.0.0.txt")));
    EXPECT_EQ(file.size(), 8 * 400 + 1);
    const QRegularExpression fileLine(QStringLiteral("^(INFO|WARNING) net\\.velmor\\.TELVORIX: t\\d n\\d+ ") + pad
                                      + QStringLiteral(" end$"));
    for (qsizetype i = 1; i < file.size(); ++i)
        ASSERT_TRUE(fileLine.match(file[i]).hasMatch()) << file[i].left(120).toStdString();
}

TEST(LogSetup, FailureShowsTheBoxAndSkipsTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A directory under the log file's name makes opening fail even for root. The handler must
    // report that failure and not move on to number 1.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("TELVORIX-log.0.0.txt")));
    const HelperRun io = runHelper(dir.path(), QStringLiteral("failed"));
    EXPECT_EQ(io.exitCode, 3);
    // Compared as a whole: with the log not set up, standard output carries the message box line
    // and nothing else.
    EXPECT_EQ(io.out, QStringLiteral("BOX|Logger konnte nicht gestartet werden, IOException! "
                                     "TELVORIX-log.0.0.txt (Is a directory)|Meldung\n"));
    EXPECT_TRUE(io.err.contains(QStringLiteral("TELVORIX-log.0.0.txt (Is a directory)"))) << io.err.toStdString();
    EXPECT_FALSE(io.err.contains(QStringLiteral("Log Created")));
    // Without its file the log still shows what the console would: INFO and above, of every
    // logger, on standard error; the steps below stay out.
    for (const char* shown : {"SEVERE: m-severe", "WARNING: m-warning", "INFO: m-info", "SEVERE: o-severe", "INFO: o-info"})
        EXPECT_TRUE(io.err.contains(QLatin1String(shown))) << shown << " missing in:\n" << io.err.toStdString();
    for (const char* hidden : {"m-config", "m-fine", "m-finer", "m-finest", "o-fine"})
        EXPECT_FALSE(io.err.contains(QLatin1String(hidden))) << hidden << " shown in:\n" << io.err.toStdString();

    // sysfs refuses new files even to root: the platform's refusal for lack of permission.
    if (!QDir(QStringLiteral("/sys")).exists())
        GTEST_SKIP() << "no /sys";
    const HelperRun denied = runHelper(QStringLiteral("/sys"), QStringLiteral("setup"));
    // Same exit code as above, but a refused permission must give the other box text, without a
    // file name or system message.
    EXPECT_EQ(denied.exitCode, 3);
    EXPECT_EQ(denied.out, QStringLiteral("BOX|Logger konnte nicht gestartet werden, Security Exception!|Meldung\n"));
}

// A console nobody reads any more: the write fails, the handler says so once on standard
// error, the other stream and the file go on, and the process lives.
TEST(LogSetup, ConsoleWithoutReaderDoesNotEndTheProcess)
{
    // Uses posix_spawn and not runHelper, because QProcess would keep a reader on standard output,
    // and the point here is to have none.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ::close(out[0]); // the reader of standard output is gone before the first line
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child must not keep the reading end of its own error pipe; the parent is to be the one
    // reader.
    posix_spawn_file_actions_addclose(&actions, err[0]);
    const QByteArray cwd = QFile::encodeName(dir.path());
    const QByteArray helper(TESS_LOG_HELPER);
    // The shell is there to change the directory before the helper starts. `exec` replaces it, so
    // `pid` and the exit status are the helper's own. The paths come in as quoted arguments, so
    // blanks in them do no harm.
    const QByteArray script = "cd \"$1\" && exec \"$2\" route";
    // The second "sh" becomes $0, which makes the directory $1 and the helper $2. The pointers
    // refer to the byte arrays above, which must live until the spawn call is done.
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.constData()),
                    const_cast<char*>("sh"), const_cast<char*>(cwd.constData()), const_cast<char*>(helper.constData()),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    QByteArray errText;
    char buf[4096];
    // Reads until end of file, which comes only because the parent closed its own writing end
    // above. Reading has to come before waitpid: a child blocked on a full pipe would never end.
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        errText.append(buf, n);
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process; that
    // would show here as an end by signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const QString text = QString::fromLocal8Bit(errText);
    // Several records go to standard output in this mode, but the failure is reported for the
    // first one alone.
    EXPECT_EQ(text.count(QStringLiteral("log handler failure")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" - SEVERE: o-severe\n"))) << text.toStdString();
    // The same 12 lines as in the routing test: the file loses nothing when the console fails.
    EXPECT_EQ(fileLines(dir.filePath(QStringLiteral("TELVORIX-log.0.0.txt"))).size(), 12);
}

int main(int argc, char** argv)
{
    // The application object exists before the tests run and outlives them. It keeps a reference
    // to argc, so it is built from main's own variables.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
