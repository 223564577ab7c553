/*
 * Runs a Python script as a child process and steers it over a socket pair that serves as the
 * child's standard input and output. start() makes certificates, spawns the script and waits for a
 * first JSON line that carries the ports. After that each exchange is one JSON line out through
 * command() and one line back through readLine(), with m_buffer keeping bytes that came beyond the
 * line. Replies carry no identifier, so m_mutex is held for a whole exchange to keep threads from
 * taking each other's answers.
 */
#include "support/ServiceDouble.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kCommandTimeoutMs = 10000;

// Sends only the fields that belong to the kind. The body travels as JSON text, so bytes that are
// not valid UTF-8 arrive as replacement characters.
QJsonObject replyJson(const ServiceReply& r)
{
    QJsonObject o;
    switch (r.kind) {
    case ServiceReply::Kind::Body:
        o[QStringLiteral("kind")] = QStringLiteral("body");
        o[QStringLiteral("status")] = r.status;
        o[QStringLiteral("body")] = QString::fromUtf8(r.body);
        o[QStringLiteral("lines")] = r.lineByLine;
        break;
    case ServiceReply::Kind::Hang:
        o[QStringLiteral("kind")] = QStringLiteral("hang");
        o[QStringLiteral("ms")] = r.hangMs;
        break;
    case ServiceReply::Kind::Drop:
        o[QStringLiteral("kind")] = QStringLiteral("drop");
        break;
    }
    return o;
}

// Compact JSON contains no raw line break, since those inside strings are escaped, so the added
// one marks the end of the message.
QByteArray line(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

ServiceReply ServiceReply::text(const QByteArray& body, int status, bool lineByLine)
{
    ServiceReply r;
    r.body = body;
    r.status = status;
    r.lineByLine = lineByLine;
    return r;
}

ServiceReply ServiceReply::hang(int ms)
{
    ServiceReply r;
    r.kind = Kind::Hang;
    r.hangMs = ms;
    return r;
}

ServiceReply ServiceReply::drop()
{
    ServiceReply r;
    r.kind = Kind::Drop;
    return r;
}

QString ServiceRequest::header(const QString& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QString();
}

// The first matching key wins, and keys are compared as they stand, without decoding. For
// "a=1&b=x+y%2B", asking for b gives "x y+".
QString ServiceRequest::queryItem(const QString& key) const
{
    for (const QString& part : query.split(QLatin1Char('&'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString k = eq < 0 ? part : part.left(eq);
        if (k == key) {
            QByteArray v = eq < 0 ? QByteArray("") : part.mid(eq + 1).toLatin1();
            // Must come before the percent-decoding, or a plus sign sent as %2B would turn into a
            // space as well.
            v.replace('+', ' ');
            return QUrl::fromPercentEncoding(v);
        }
    }
    return QString();
}

ServiceDouble::ServiceDouble() = default;

ServiceDouble::~ServiceDouble() { stop(); }

// Holds the lock through the whole start-up, so other threads' locked calls wait for its outcome.
// A second call with a child already recorded changes nothing and returns true.
bool ServiceDouble::start()
{
    std::lock_guard lock(m_mutex);
    if (m_pid > 0)
        return true;
    m_error.clear();
    // Replacing m_dir deletes the folder of an earlier run, with its certificates and log.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tess-double-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    m_certs.dir = m_dir->path() + QStringLiteral("/certs");
    if (!TestCerts::make(m_certs.dir, &m_error))
        return false;

    int sv[2];
    // Close-on-exec keeps the child from inheriting the parent's end. If it held a copy, it would
    // not see its input close when the test process goes away.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        m_error = QStringLiteral("socketpair: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray script = (TestSupport::supportDir() + QStringLiteral("/alarm_service_double.py")).toLocal8Bit();
    const QByteArray cert = m_certs.serverCert().toLocal8Bit();
    const QByteArray key = m_certs.serverKey().toLocal8Bit();
    const QByteArray log = (m_dir->path() + QStringLiteral("/double.log")).toLocal8Bit();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-u"), const_cast<char*>(script.constData()),
                    const_cast<char*>("--cert"), const_cast<char*>(cert.constData()),
                    const_cast<char*>("--key"), const_cast<char*>(key.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so descriptors 0 and 1 survive into
    // python3 while both original ends are closed there.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    // posix_spawnp returns its error number rather than setting errno, hence strerror(rc).
    if (rc != 0) {
        ::close(sv[0]);
        m_error = QStringLiteral("cannot start python3: ") + QString::fromLocal8Bit(std::strerror(rc));
        return false;
    }
    m_pid = pid;
    m_fd = sv[0];
    m_buffer.clear();

    QByteArray ready;
    // Needs m_fd and the emptied m_buffer set just above. Waiting here means a successful start()
    // already has a port to hand out, and a child that dies early ends the wait before the 15 s
    // are over.
    const bool got = readLine(&ready, 15000);
    const QJsonObject o = QJsonDocument::fromJson(ready).object();
    if (!got || !o.value(QStringLiteral("ready")).toBool() || o.value(QStringLiteral("port")).toInt() <= 0) {
        // The child's standard error went to this log, so a Python traceback ends up in m_error.
        // It has to be read before a later start() replaces the folder.
        QFile f(QString::fromLocal8Bit(log));
        f.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("the double did not come up: ") + QString::fromLocal8Bit(f.readAll());
        stopLocked();
        return false;
    }
    m_port = o.value(QStringLiteral("port")).toInt();
    m_proxyPort = o.value(QStringLiteral("proxy_port")).toInt();
    return true;
}

void ServiceDouble::stop()
{
    std::lock_guard lock(m_mutex);
    stopLocked();
}

// The caller holds m_mutex; start() needs this form because locking again in stop() would
// deadlock. m_dir and m_certs stay, so the log can still be read afterwards, while both ports go
// back to 0.
void ServiceDouble::stopLocked()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_port = 0;
    m_proxyPort = 0;
}

bool ServiceDouble::isRunning() const
{
    std::lock_guard lock(m_mutex);
    if (m_pid <= 0)
        return false;
    // WNOWAIT leaves an ended child for stop() to reap, so its pid cannot be reused meanwhile.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    // With WNOHANG, waitid also succeeds when the child has not ended, and then si_pid stays 0;
    // otherwise it holds the child's pid.
    return info.si_pid == 0;
}

QString ServiceDouble::errorString() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

int ServiceDouble::port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

int ServiceDouble::proxyPort() const
{
    std::lock_guard lock(m_mutex);
    return m_proxyPort;
}

// port() takes the lock itself, so this must not be called with m_mutex held.
QString ServiceDouble::domain() const { return QStringLiteral("localhost:") + QString::number(port()); }

QString ServiceDouble::caFile() const
{
    std::lock_guard lock(m_mutex);
    return m_certs.caFile();
}

QString ServiceDouble::wrongCaFile() const
{
    std::lock_guard lock(m_mutex);
    return m_certs.wrongCaFile();
}

const TestCerts& ServiceDouble::certs() const { return m_certs; }

QString ServiceDouble::logFile() const
{
    std::lock_guard lock(m_mutex);
    return m_dir ? m_dir->path() + QStringLiteral("/double.log") : QString();
}

// Takes one line without its line break and leaves the rest for the next call: from "{1}\n{2" it
// returns "{1}" and keeps "{2". The buffer is searched before the time is checked, so a line
// already received is returned even with no time left. The caller holds m_mutex.
bool ServiceDouble::readLine(QByteArray* out, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const qsizetype nl = m_buffer.indexOf('\n');
        if (nl >= 0) {
            *out = m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || m_fd < 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        char buf[65536];
        const ssize_t got = ::recv(m_fd, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // the double has ended
        m_buffer.append(buf, got);
    }
}

// The caller holds m_mutex and passes text that ends in a line break. An empty result stands for
// any failure; parsed as JSON it gives an empty object, so the callers' "ok" reads as false.
QByteArray ServiceDouble::command(const QByteArray& json, int timeoutMs)
{
    if (m_fd < 0)
        return QByteArray();
    qsizetype sent = 0;
    while (sent < json.size()) {
        // MSG_NOSIGNAL turns a write to an ended child into an error return; otherwise SIGPIPE
        // would by default end the test process.
        const ssize_t n = ::send(m_fd, json.constData() + sent, static_cast<size_t>(json.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QByteArray();
        sent += n;
    }
    QByteArray reply;
    if (!readLine(&reply, timeoutMs))
        return QByteArray();
    return reply;
}

bool ServiceDouble::setReplies(const QList<ServiceReply>& queue, const ServiceReply& fallback)
{
    QJsonArray q;
    for (const auto& r : queue)
        q.append(replyJson(r));
    QJsonObject o;
    o[QStringLiteral("cmd")] = QStringLiteral("replies");
    o[QStringLiteral("queue")] = q;
    o[QStringLiteral("default")] = replyJson(fallback);
    std::lock_guard lock(m_mutex);
    return QJsonDocument::fromJson(command(line(o), kCommandTimeoutMs)).object().value(QStringLiteral("ok")).toBool();
}

// The lock covers only the exchange, as the parsing works on a local copy. A failed exchange gives
// an empty list, the same as no requests.
QList<ServiceRequest> ServiceDouble::requests()
{
    QByteArray reply;
    {
        std::lock_guard lock(m_mutex);
        reply = command(QByteArrayLiteral("{\"cmd\":\"requests\"}\n"), kCommandTimeoutMs);
    }
    QList<ServiceRequest> out;
    const QJsonArray all = QJsonDocument::fromJson(reply).object().value(QStringLiteral("requests")).toArray();
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        ServiceRequest r;
        r.method = o.value(QStringLiteral("method")).toString();
        r.path = o.value(QStringLiteral("path")).toString();
        r.query = o.value(QStringLiteral("query")).toString();
        for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray()) {
            const QJsonArray pair = h.toArray();
            r.headers.append({pair.at(0).toString(), pair.at(1).toString()});
        }
        // Hex carries arbitrary bytes through JSON text unchanged.
        r.body = QByteArray::fromHex(o.value(QStringLiteral("body_hex")).toString().toLatin1());
        r.arrivalMs = o.value(QStringLiteral("time_ms")).toDouble();
        // The cast drops the fraction: 1500.9 becomes 1500.
        r.timeMs = static_cast<qint64>(r.arrivalMs);
        out.append(r);
    }
    return out;
}

bool ServiceDouble::waitForRequests(int count, int timeoutMs)
{
    QJsonObject o;
    o[QStringLiteral("cmd")] = QStringLiteral("wait");
    o[QStringLiteral("count")] = count;
    o[QStringLiteral("timeout_ms")] = timeoutMs;
    std::lock_guard lock(m_mutex);
    // The child does the waiting, so its answer may take the full timeoutMs; the extra 10 s leave
    // room for the reply itself. With 5000 the limit here is 15000 ms. Other threads' locked calls
    // wait as long.
    const QByteArray reply = command(line(o), timeoutMs + kCommandTimeoutMs);
    return QJsonDocument::fromJson(reply).object().value(QStringLiteral("count")).toInt() >= count;
}

bool ServiceDouble::clearRequests()
{
    std::lock_guard lock(m_mutex);
    return QJsonDocument::fromJson(command(QByteArrayLiteral("{\"cmd\":\"clear\"}\n"), kCommandTimeoutMs))
        .object()
        .value(QStringLiteral("ok"))
        .toBool();
}
