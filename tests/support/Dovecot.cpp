/*
 * Runs a private mail server for tests. start() fills a temporary folder with certificates, a
 * Maildir, a user file and the configuration, then launch() spawns the server as a child and polls
 * until its ports answer. m_dir, m_ports and m_pid carry the state between calls: stop() and
 * kill() end the process but keep folder and ports, so restart() can launch the same configuration
 * again. Mails are delivered and counted as files in the Maildir, while kick() and clearMailbox()
 * run doveadm. Those calls and deliver() need a start() first, because path() goes through m_dir.
 */
#include "support/Dovecot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <grp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Whether nobody holds `port` on any of the server's three loopback addresses.
bool bindable(int port)
{
    // Tries a real bind on each address and closes the socket at once, so the port is only probed,
    // not reserved. SO_REUSEADDR is not set, so one address still in use is enough to turn the
    // port down.
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(port));
        ::inet_pton(AF_INET, address, &a.sin_addr);
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// Free ports below the kernel's range for outgoing connections and for port 0: a test that
// stops the server and starts it again on the same port must not find the port taken meanwhile
// by a connection or a peer of a test running beside it.
void freePorts(int* ports, int count)
{
    int low = 32768;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d", &low) != 1)
            low = 32768;
        std::fclose(f);
    }
    // Ports are drawn from first up to low - 1. With low = 32768 that is 10000 to 32767; with low
    // = 10500 fewer than 1000 would be left, so low becomes 65535.
    const int first = 10000;
    if (low <= first + 1000)
        low = 65535; // an unusual range: any port then
    for (int i = 0; i < count; ++i) {
        ports[i] = 0;
        for (int tries = 0; tries < 1000 && ports[i] == 0; ++tries) {
            const int port = first + int(QRandomGenerator::global()->bounded(low - first));
            // The search through the ports already drawn is needed because bindable() releases its
            // socket again and would report the same port free a second time.
            if (std::find(ports, ports + i, port) == ports + i && bindable(port))
                ports[i] = port;
        }
    }
}

bool listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Changes the folder itself, then everything below it, and gives up at the first failure. Hidden
// entries are asked for because QDir leaves them out by default.
bool chownTree(const QString& root, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(root).constData(), uid, gid) != 0)
        return false;
    const QDir dir(root);
    for (const QString& e : dir.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!chownTree(dir.filePath(e), uid, gid))
            return false;
    return true;
}

// Starts `argv` with posix_spawn (no fork of a threaded test process); output to `logFile`.
pid_t spawn(const QList<QByteArray>& argv, const QByteArray& logFile)
{
    // posix_spawnp wants a null-terminated array of char pointers. These point into the byte
    // arrays of argv, which must therefore outlive the call.
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending keeps the output of earlier runs when restart() launches again. Descriptor 2 is
    // duplicated from 1 afterwards, so the file has to be opened first for errors to land in it
    // too.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Polls every 10 ms and reaps the child. Returns its exit code, -1 when a signal ended it or
// waitpid failed, and -2 when it still runs at the time-out; callers use -2 to decide on SIGKILL.
int waitExit(pid_t pid, int timeoutMs)
{
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR)
            return -1;
        if (waited >= timeoutMs)
            return -2;
        QThread::msleep(10);
    }
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> out;
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = e.toInt(&number);
        if (!number)
            continue;
        // A process can end between the listing and this open; it is then skipped.
        QFile stat(QStringLiteral("/proc/") + e + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its last ')'.
        const QByteArray line = stat.readAll();
        // The +2 steps over the bracket and the blank after it. "42 (a b) S 7 1" leaves "S 7 1",
        // so rest[0] is the state S and rest[1] the parent 7.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toInt() == parent)
            out.push_back(pid);
    }
    return out;
}

} // namespace

Dovecot::Dovecot() = default;

Dovecot::~Dovecot()
{
    stop();
}

bool Dovecot::writeConfig(bool idle)
{
    const QString d = m_dir->path();
    QString conf = QStringLiteral(R"(protocols = imap pop3
listen = 127.0.0.1, 127.0.0.2, 127.0.0.3
instance_name = tessaline-test-%1
base_dir = %2/run
state_dir = %2/state
log_path = %2/log/dovecot.log
ssl = yes
ssl_cert = <%Q
ssl_key = <%4
ssl_min_protocol = TLSv1.2
local_name localhost {
  ssl_cert = <%3
}
local 127.0.0.3 {
  ssl_cert = <%9
}
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u %2/users
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=%2/mail/%u
}
first_valid_uid = 1
mail_location = maildir:~/Maildir
mailbox_idle_check_interval = 1 secs
service imap-login {
  inet_listener imap {
    port = %5
  }
  inet_listener imaps {
    port = %6
    ssl = yes
  }
}
service pop3-login {
  inet_listener pop3 {
    port = %7
  }
  inet_listener pop3s {
    port = %8
    ssl = yes
  }
}
protocol pop3 {
  pop3_uidl_format = %08Xu%08Xv
}
)");
    // QString::arg would also replace Dovecot's own %u and %08Xu: fill ours by hand.
    conf.replace(QStringLiteral("%1"), QString::number(::getpid()) + QLatin1Char('-') + QString::number(m_ports[0]));
    conf.replace(QStringLiteral("%2"), d);
    conf.replace(QStringLiteral("%3"), m_certs.serverCert());
    conf.replace(QStringLiteral("%4"), m_certs.serverKey());
    conf.replace(QStringLiteral("%5"), QString::number(m_ports[0]));
    conf.replace(QStringLiteral("%6"), QString::number(m_ports[1]));
    conf.replace(QStringLiteral("%7"), QString::number(m_ports[2]));
    conf.replace(QStringLiteral("%8"), QString::number(m_ports[3]));
    conf.replace(QStringLiteral("%9"), m_certs.expiredServerCert());
    // The tenth placeholder is a letter, since a %10 would already have been changed by the
    // replacement of %1.
    conf.replace(QStringLiteral("%Q"), m_certs.addressesServerCert());
    // Without IDLE the server gets a fixed capability list that does not name it; otherwise
    // Dovecot announces its own default list.
    if (!idle)
        conf += QStringLiteral("protocol imap {\n  imap_capability = IMAP4rev1 LITERAL+ UIDPLUS\n}\n");

    QFile f(path(QStringLiteral("dovecot.conf")));
    if (!f.open(QIODevice::WriteOnly) || f.write(conf.toUtf8()) < 0)
        return false;
    f.close();
    QFile users(path(QStringLiteral("users")));
    if (!users.open(QIODevice::WriteOnly))
        return false;
    // Only name and password are filled in. The remaining passwd fields stay empty because the
    // static userdb in the configuration supplies uid, gid and home.
    users.write((user() + QStringLiteral(":{PLAIN}") + password() + QStringLiteral("::::::\n")).toUtf8());
    users.close();
    return true;
}

bool Dovecot::start(bool idle)
{
    // A server still running from an earlier start() must end before m_dir is replaced, as
    // dropping the old QTemporaryDir deletes the folder that server works in.
    stop();
    m_error.clear();
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tess-dovecot-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Dovecot's unprivileged login and mail processes must reach their folders.
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther);
    m_certs.dir = path(QStringLiteral("certs"));
    if (!TestCerts::make(m_certs.dir, &m_error))
        return false;
    // The mail path has to match home=%2/mail/%u in the configuration with user() put in for %u.
    // The folders are made before chownTree() runs, so that it hands over all three Maildir
    // folders.
    for (const char* sub : {"run", "state", "log", "mail/tessuser/Maildir/new", "mail/tessuser/Maildir/cur",
                            "mail/tessuser/Maildir/tmp"})
        QDir().mkpath(path(QString::fromLatin1(sub)));
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    if (!nobody || !nogroup || !chownTree(path(QStringLiteral("mail")), nobody->pw_uid, nogroup->gr_gid)) {
        m_error = QStringLiteral("cannot hand the mail folder to nobody (run as root)");
        return false;
    }
    // A port found free can be taken by another process's connection before dovecot binds it
    // (tests run side by side): then again with other ports.
    for (int attempt = 1;; ++attempt) {
        // Each attempt draws four new ports and writes the configuration again, since the ports
        // are part of it. Only an address conflict reported by launch() leads to another attempt,
        // and the third failure is final.
        freePorts(m_ports, 4);
        if (!writeConfig(idle)) {
            m_error = QStringLiteral("cannot write the configuration");
            return false;
        }
        if (launch())
            return true;
        if (attempt == 3 || !m_error.contains(QLatin1String("Address already in use")))
            return false;
    }
}

bool Dovecot::launch()
{
    // In the foreground as our own child, which the kernel ends with this process, so a test
    // that crashes leaves no server behind.
    m_pid = spawn({"setpriv", "--pdeathsig", "TERM", "--", "dovecot", "-F", "-c",
                   QFile::encodeName(path(QStringLiteral("dovecot.conf")))},
                  QFile::encodeName(path(QStringLiteral("log/dovecot.out"))));
    if (m_pid <= 0) {
        m_error = QStringLiteral("dovecot did not start");
        return false;
    }
    // Waits up to 15 s, looking every 50 ms. The process is checked before the ports, so a server
    // that ends early is reported at once, together with its log, rather than after the full wait.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 15000;
    while (QDateTime::currentMSecsSinceEpoch() < deadline) {
        if (!isRunning()) {
            m_error = QStringLiteral("dovecot ended at start: ") + log() + startOutput();
            stop();
            return false;
        }
        bool all = true;
        for (int port : m_ports)
            all = all && listening(port);
        if (all)
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("dovecot does not listen: ") + log() + startOutput();
    stop();
    return false;
}

bool Dovecot::restart()
{
    // Neither the ports nor the configuration are touched, so clients find the server where it was
    // and the idle choice of the last start() still holds.
    stop();
    m_error.clear();
    if (!m_dir) {
        m_error = QStringLiteral("never started");
        return false;
    }
    return launch();
}

void Dovecot::kill()
{
    if (m_pid <= 0)
        return;
    // The server's processes, found by their parent links before the master goes.
    std::vector<pid_t> tree{m_pid};
    // The list grows while it is walked, so grandchildren are found as well: from {100} it becomes
    // {100, 101, 102}, then the children of 101 are added, and so on. It uses an index because
    // push_back may move the elements.
    for (size_t i = 0; i < tree.size(); ++i)
        for (pid_t child : childrenOf(tree[i]))
            tree.push_back(child);
    for (pid_t p : tree)
        ::kill(p, SIGKILL);
    // Only the master is our child and can be waited for. The other processes may hold their
    // sockets a moment longer, which is why the ports are polled next, for at most 5 s.
    waitExit(m_pid, 5000);
    m_pid = -1;
    // Until nothing answers on the ports any more.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 5000;
    for (bool any = true; any && QDateTime::currentMSecsSinceEpoch() < deadline;) {
        any = false;
        for (int port : m_ports)
            any = any || listening(port);
        if (any)
            QThread::msleep(20);
    }
}

void Dovecot::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // SIGTERM lets the server shut down in order; SIGKILL follows only if it still runs after
        // 5 s. Resetting m_pid makes a second call do nothing.
        if (waitExit(m_pid, 5000) == -2) {
            ::kill(m_pid, SIGKILL);
            waitExit(m_pid, 2000);
        }
        m_pid = -1;
    }
}

bool Dovecot::isRunning() const
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // 0 means the child exists and has not ended. The call that finds it ended also reaps it;
    // later calls get an error from waitpid, which counts as not running too.
    return ::waitpid(m_pid, &status, WNOHANG) == 0;
}

bool Dovecot::deliver(const QByteArray& mail)
{
    // Shared by all objects in this process, so two mails in the same second get different names,
    // such as SECONDS.M1P42.tessaline and SECONDS.M2P42.tessaline.
    static std::atomic<int> counter{0};
    const QString name = QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral(".M")
                         + QString::number(++counter) + QStringLiteral("P") + QString::number(::getpid())
                         + QStringLiteral(".tessaline");
    const QString tmp = path(QStringLiteral("mail/tessuser/Maildir/tmp/") + name);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly) || f.write(mail) != mail.size())
        return false;
    // Content and owner must be final before the rename: from then on the server can see the file,
    // and it reads mail as nobody. The group argument of -1 leaves the group unchanged.
    f.close();
    if (const passwd* nobody = ::getpwnam("nobody"))
        if (::chown(QFile::encodeName(tmp).constData(), nobody->pw_uid, static_cast<gid_t>(-1)) != 0)
            return false;
    return ::rename(QFile::encodeName(tmp).constData(),
                    QFile::encodeName(path(QStringLiteral("mail/tessuser/Maildir/new/") + name)).constData())
           == 0;
}

int Dovecot::messageCount() const
{
    if (!m_dir)
        return 0;
    int n = 0;
    // Both folders count, since Dovecot moves a mail from new to cur once a session has picked it
    // up. A file still in tmp is not delivered yet.
    for (const char* sub : {"mail/tessuser/Maildir/new", "mail/tessuser/Maildir/cur"})
        n += static_cast<int>(QDir(path(QString::fromLatin1(sub))).entryList(QDir::Files).size());
    return n;
}

// What dovecot wrote on its own output: its errors before its log is set up.
QString Dovecot::startOutput() const
{
    QFile f(path(QStringLiteral("log/dovecot.out")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Dovecot::log() const
{
    if (!m_dir)
        return QString();
    QFile f(path(QStringLiteral("log/dovecot.log")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

int Dovecot::runDoveadm(const QStringList& args) const
{
    // The same configuration file leads doveadm to this instance and not to one installed on the
    // machine. The result is its exit code, -1 if it did not start or died by a signal, or -2
    // after 15 s, when it is killed and reaped.
    QList<QByteArray> argv{"doveadm", "-c", QFile::encodeName(path(QStringLiteral("dovecot.conf")))};
    for (const QString& a : args)
        argv << a.toUtf8();
    const pid_t pid = spawn(argv, QFile::encodeName(path(QStringLiteral("log/doveadm.out"))));
    if (pid <= 0)
        return -1;
    const int rc = waitExit(pid, 15000);
    if (rc == -2)
        ::kill(pid, SIGKILL), waitExit(pid, 2000);
    return rc;
}

bool Dovecot::kick()
{
    return runDoveadm({QStringLiteral("kick"), user()}) == 0;
}

bool Dovecot::clearMailbox()
{
    return runDoveadm({QStringLiteral("expunge"), QStringLiteral("-u"), user(), QStringLiteral("mailbox"),
                       QStringLiteral("INBOX"), QStringLiteral("all")})
           == 0;
}

int Dovecot::seenCount() const
{
    if (!m_dir)
        return 0;
    int n = 0;
    for (const QString& f : QDir(path(QStringLiteral("mail/tessuser/Maildir/cur"))).entryList(QDir::Files)) {
        // Maildir keeps flags in the file name after ":2,". For "1.M1P42.x:2,FS" the part behind
        // these three characters is "FS", which holds S for seen; a name without the marker counts
        // as unseen.
        const qsizetype flags = f.indexOf(QStringLiteral(":2,"));
        if (flags >= 0 && f.mid(flags + 3).contains(QLatin1Char('S')))
            ++n;
    }
    return n;
}

QByteArray Dovecot::mail(const QString& from, const QString& subject, const QString& body, const QByteArray& contentType)
{
    static std::atomic<int> counter{0};
    QByteArray m;
    m += "From: " + from.toUtf8() + "\r\n";
    m += "To: alarm@localhost\r\n";
    m += "Subject: " + subject.toUtf8() + "\r\n";
    m += "Date: Fri, 18 Dec 2026 12:00:00 +0100\r\n";
    // Counter and process id together keep the id distinct between mails and between tests running
    // side by side.
    m += "Message-ID: <" + QByteArray::number(++counter) + "." + QByteArray::number(::getpid()) + "@tessaline.test>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: " + contentType + "\r\n";
    // The second CRLF is the empty line that ends the header; anything added after it would belong
    // to the body.
    m += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    m += body.toUtf8();
    return m;
}
