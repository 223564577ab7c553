/*
 * Runs a private CUPS scheduler for tests, with cups-pdf queues whose output is read back as PDF
 * files. start() writes the configuration into a temporary folder, launches cupsd on a local
 * socket there, waits until it answers and then creates the queues. The command line tools are
 * started through one spawning helper and find the scheduler through CUPS_SERVER, which start()
 * puts into the process environment. A test prints, waits with jobs() and waitUntilIdle(), and
 * hands a job to outputOf() to get the file that the pdf helpers read. stop() ends the scheduler
 * and removes the queue files in /etc/cups, but the temporary folder stays until the next start or
 * destruction.
 */
#include "support/Cups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. Passing environ to the spawned tools hands them
// what qputenv set earlier, CUPS_SERVER above all.
extern char** environ;

namespace {

// True only if the whole text was accepted. The file is closed, and so flushed, when f goes out of
// scope, so a program started afterwards reads all of it.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Runs a tool and collects its output. posix_spawn rather than fork: the test process has
// threads, and the thread sanitizer refuses new threads after a fork of a threaded process.
bool spawnAndRead(const QString& program, const QStringList& args, QByteArray& out, QByteArray& err, int& status)
{
    // Close-on-exec keeps these descriptors out of the child, except for the copies that adddup2
    // makes as its stdout and stderr. A write end inherited by some other child would hold back
    // the end of file the loop below waits for.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    // The pointers are taken only once bytes is complete, and bytes lives until after the spawn.
    // argv needs writable strings and a null pointer at its end.
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent has to give up its copies of the write ends. While it held them, read would not
    // report the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return false;
    }
    // Both pipes are drained together. Reading one to its end first could hang: the child blocks
    // once the other pipe is full and then never closes the first.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[8192];
    while (open > 0) {
        // The 30 s limit is on silence, not on the whole run: each piece of output starts it anew.
        if (::poll(fds, 2, 30000) <= 0)
            break; // a tool that hangs is ended below
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
            if (n > 0) {
                (f.fd == outPipe[0] ? out : err).append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(f.fd);
                // poll skips negative descriptors, so a finished pipe stays in the array without
                // waking the loop again. The cleanup below uses the same mark to tell which pipes
                // were left open.
                f.fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) {
            ::close(f.fd);
            ::kill(pid, SIGKILL);
        }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal, including the SIGKILL above, gives -1. The return value says only
    // that the tool was started, so success has to be read from status.
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return true;
}

} // namespace

// The members are destroyed after this body, so the temporary folder disappears only once the
// scheduler using it has ended.
CupsServer::~CupsServer() { stop(); }

QString CupsServer::socketPath() const { return m_dir ? m_dir->filePath(QStringLiteral("cups.sock")) : QString(); }

// Needs the folder made by start(). Unlike socketPath(), it does not check for a missing one.
QString CupsServer::outDir(const QString& queue) const { return m_dir->filePath(QStringLiteral("out-") + queue); }

QString CupsServer::printerUri() const
{
    // A local socket as the host part, percent-encoded, as the CUPS tools accept it.
    return QStringLiteral("ipp://") + QString::fromLatin1(QUrl::toPercentEncoding(socketPath())) + QStringLiteral("/");
}

// False if the tool cannot be started or ends with a nonzero status; m_error then holds the
// reason, with the tool's stderr in the second case. out may be null, and it is filled even when
// the tool reports failure.
bool CupsServer::run(const QString& program, const QStringList& args, QString* out) const
{
    QByteArray stdOut, stdErr;
    int status = -1;
    if (!spawnAndRead(program, args, stdOut, stdErr, status)) {
        const_cast<CupsServer*>(this)->m_error = QStringLiteral("cannot run ") + program;
        return false;
    }
    if (out)
        *out = QString::fromUtf8(stdOut);
    if (status != 0) {
        const_cast<CupsServer*>(this)->m_error = program + QLatin1Char(' ') + args.join(QLatin1Char(' '))
                                                 + QStringLiteral(": ") + QString::fromUtf8(stdErr);
        return false;
    }
    return true;
}

bool CupsServer::start(const QStringList& suffixes)
{
    // A repeated start first ends the earlier scheduler and removes its queue files, while m_pid
    // and m_confFiles still refer to them.
    stop();
    if (::geteuid() != 0) {
        m_error = QStringLiteral("the cups-pdf queues need root (/etc/cups/cups-pdf-QUEUE.conf)");
        return false;
    }
    // Queue files left by a test process that crashed.
    static const QRegularExpression leftOver(QStringLiteral("^cups-pdf-tess(\\d+)[a-z0-9]*\\.conf$"));
    const QDir etc(QStringLiteral("/etc/cups"));
    for (const QString& name : etc.entryList({QStringLiteral("cups-pdf-tess*.conf")}, QDir::Files)) {
        // The digits after "tess" are the process id of the test that made the file:
        // cups-pdf-tess1234w.conf belongs to 1234. Signal 0 only asks whether that process exists,
        // and only ESRCH removes the file, so tests running in parallel keep theirs. A queue
        // suffix should begin with a letter, as a leading digit would be read as part of the id.
        const auto m = leftOver.match(name);
        if (m.hasMatch() && ::kill(pid_t(m.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            QFile::remove(etc.filePath(name));
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tess-cups-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = m_dir->path();
    // Filters run as the scheduler's unprivileged user and must reach the spool.
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                 | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                 | QFileDevice::ExeOther);
    for (const char* sub : {"etc/ppd", "spool/tmp", "cache", "state", "log"})
        QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
    ::chmod((d + QStringLiteral("/spool/tmp")).toLocal8Bit().constData(), 01777);

    const QByteArray files = "ServerRoot " + d.toLocal8Bit() + "/etc\n"
                             "RequestRoot " + d.toLocal8Bit() + "/spool\n"
                             "TempDir " + d.toLocal8Bit() + "/spool/tmp\n"
                             "CacheDir " + d.toLocal8Bit() + "/cache\n"
                             "StateDir " + d.toLocal8Bit() + "/state\n"
                             "AccessLog " + d.toLocal8Bit() + "/log/access_log\n"
                             "ErrorLog " + d.toLocal8Bit() + "/log/error_log\n"
                             "PageLog " + d.toLocal8Bit() + "/log/page_log\n"
                             "SystemGroup root\n"
                             "FileDevice No\n";
    // PreserveJobHistory keeps finished jobs listed, which jobs() depends on to show them as
    // completed. No authentication is asked for, so lpadmin can create queues without a password
    // prompt.
    const QByteArray conf = "LogLevel info\n"
                            "Listen " + socketPath().toLocal8Bit() + "\n"
                            "Browsing No\nWebInterface No\nDefaultAuthType None\nPreserveJobHistory Yes\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
    if (!writeFile(d + QStringLiteral("/etc/cups-files.conf"), files) || !writeFile(d + QStringLiteral("/etc/cupsd.conf"), conf)) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }

    // Kept in named variables because argv holds bare pointers into them until the spawn.
    const QByteArray confArg = (d + QStringLiteral("/etc/cupsd.conf")).toLocal8Bit();
    const QByteArray filesArg = (d + QStringLiteral("/etc/cups-files.conf")).toLocal8Bit();
    // setpriv makes the scheduler end with the test process, even when that one crashes.
    std::vector<char*> argv = {const_cast<char*>("setpriv"), const_cast<char*>("--pdeathsig"),
        const_cast<char*>("TERM"), const_cast<char*>("cupsd"), const_cast<char*>("-f"), const_cast<char*>("-c"),
        const_cast<char*>(confArg.constData()), const_cast<char*>("-s"), const_cast<char*>(filesArg.constData()),
        nullptr};
    // setpriv replaces itself with cupsd, and -f keeps cupsd in the foreground, so m_pid is the
    // scheduler itself. waitpid and SIGTERM rely on that.
    if (posix_spawnp(&m_pid, "setpriv", nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        m_error = QStringLiteral("cannot start cupsd");
        return false;
    }
    // Must come before the first tool runs, since lpstat and lpadmin learn the socket from here.
    // Programs the test starts later with this environment use the same scheduler.
    qputenv("CUPS_SERVER", socketPath().toLocal8Bit());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    QString out;
    // The socket file alone is not enough; the scheduler must also answer. Checking for the file
    // first avoids launching lpstat while there is nothing to connect to.
    while (!(QFileInfo::exists(socketPath()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &out)
             && out.contains(QLatin1String("is running")))) {
        int status = 0;
        // Notices a scheduler that gave up, for instance over its configuration, without waiting
        // out the deadline. This call also reaps it, so m_pid is cleared to keep stop() from
        // signalling an id that may be reused.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = QStringLiteral("cupsd ended at start; see ") + d + QStringLiteral("/log/error_log");
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            m_error = QStringLiteral("cupsd did not come up");
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    for (const QString& suffix : suffixes) {
        // Process id plus suffix: "w" in process 1234 gives tess1234w. Parallel test processes
        // thus get different queues, and the clean-up above can find the owner.
        const QString q = QStringLiteral("tess%1%2").arg(::getpid()).arg(suffix);
        const QString out = outDir(q);
        QDir().mkpath(out);
        ::chmod(out.toLocal8Bit().constData(), 01777);
        const QString confFile = QStringLiteral("/etc/cups/cups-pdf-") + q + QStringLiteral(".conf");
        // Out and AnonDirName name the same folder, so the PDF lands there whether or not cups-pdf
        // knows the job's user. Label makes the job number part of the file name, which outputOf()
        // searches for.
        if (!writeFile(confFile, "Out " + out.toLocal8Bit() + "\nAnonDirName " + out.toLocal8Bit()
                                     + "\nLabel 2\nUserUMask 0000\nGrp root\n")) {
            m_error = QStringLiteral("cannot write ") + confFile;
            stop();
            return false;
        }
        // Noted before lpadmin runs, so that stop() also removes the file when creating the queue
        // fails.
        m_confFiles << confFile;
        if (!run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), q, QStringLiteral("-E"), QStringLiteral("-v"),
                                             QStringLiteral("cups-pdf:/") + q, QStringLiteral("-P"),
                                             QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")})
            // The default renderer writes glyphs that pdftotext cannot read back.
            || !run(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), q, QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")})) {
            stop();
            return false;
        }
        m_queues << q;
    }
    // The first suffix becomes the default printer.
    if (!m_queues.isEmpty() && !run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), m_queues.first()})) {
        stop();
        return false;
    }
    return true;
}

void CupsServer::stop()
{
    // The guard matters: kill with -1 would signal every process this one may signal. Waiting for
    // the end also means the queue files are removed only after the scheduler is gone.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
    for (const QString& f : std::as_const(m_confFiles))
        QFile::remove(f);
    m_confFiles.clear();
    m_queues.clear();
}

QList<CupsJob> CupsServer::jobs() const
{
    QList<CupsJob> list;
    if (!m_dir)
        return list;
    const QString test = m_dir->filePath(QStringLiteral("get-jobs.test"));
    // ipptool reads its request from a file. The order of the DISPLAY lines fixes the column
    // numbers used below, so the two have to change together.
    writeFile(test, "{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                    " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                    " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                    " ATTR keyword requested-attributes job-id,copies,job-state,job-printer-uri\n"
                    " DISPLAY job-id\n DISPLAY copies\n DISPLAY job-state\n DISPLAY job-printer-uri\n}\n");
    QString out;
    if (!run(QStringLiteral("ipptool"), {QStringLiteral("-c"), printerUri(), test}, &out))
        return list;
    // One line per job after the header, the columns in the order of the DISPLAY lines.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cols = lines.at(i).split(QLatin1Char(','));
        if (cols.size() < 4)
            continue;
        CupsJob job;
        job.id = cols.at(0).toInt();
        // A job that reports no copies attribute counts as one copy.
        job.copies = cols.at(1).isEmpty() ? 1 : cols.at(1).toInt();
        job.state = cols.at(2);
        // The URI ends in the queue name: .../printers/tess1234w gives tess1234w.
        job.queue = cols.at(3).section(QLatin1Char('/'), -1);
        list << job;
    }
    // By ascending id the newest job comes last, which lets a test take last() for the one it just
    // printed.
    std::sort(list.begin(), list.end(), [](const CupsJob& a, const CupsJob& b) { return a.id < b.id; });
    return list;
}

// An empty list counts as idle, so a caller expecting a new job must first see it in jobs(). The
// deadline is checked after a query, so even a timeout of 0 asks once.
bool CupsServer::waitUntilIdle(int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool busy = false;
        for (const CupsJob& j : jobs())
            busy = busy || !(j.state == QLatin1String("completed") || j.state == QLatin1String("canceled")
                             || j.state == QLatin1String("aborted"));
        if (!busy)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

QString CupsServer::outputOf(const CupsJob& job) const
{
    const QDir dir(outDir(job.queue));
    // The "job_" before the number keeps ids apart: job 1 looks for job_1.pdf, which job_11.pdf
    // does not end with.
    const QString suffix = QStringLiteral("job_%1.pdf").arg(job.id);
    for (const QString& name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files))
        if (name.endsWith(suffix))
            return dir.filePath(name);
    return QString();
}

// The final "-" sends the text to stdout, where it is collected, and -layout keeps the columns of
// the page. The result is empty if pdftotext cannot be started.
QString CupsServer::pdfText(const QString& pdf)
{
    QByteArray out, err;
    int status = -1;
    if (!spawnAndRead(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, out, err,
                      status))
        return QString();
    return QString::fromUtf8(out);
}

// Like pdfText(), but -bbox makes pdftotext write markup with the coordinates of each word.
QString CupsServer::pdfWordBoxes(const QString& pdf)
{
    QByteArray out, err;
    int status = -1;
    if (!spawnAndRead(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, out, err, status))
        return QString();
    return QString::fromUtf8(out);
}

// Gives -1 when pdfinfo cannot run, fails or prints no page count, so a failure differs from a
// count of 0.
int CupsServer::pdfPages(const QString& pdf)
{
    QByteArray out, err;
    int status = -1;
    if (!spawnAndRead(QStringLiteral("pdfinfo"), {pdf}, out, err, status) || status != 0)
        return -1;
    // The multiline option lets ^ match at the start of any line, as the page count stands among
    // other properties. "Pages:   3" gives 3.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto m = pages.match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
