// The HTTPS client layer against the double: replies as lines, HTTP statuses, and the proxy
// rules (the environment never decides, the setting does).
#include "base/Core.h"
#include "base/IoFailure.h"
#include "net/HttpClient.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // the runtime's; GCC ships no header for it
#endif

namespace {

// Bytes the process holds on the heap now. (Without the sanitizers main() has switched glibc's
// per-thread cache off, whose chunks count as in use and would hide a slow growth.)
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A TCP socket bound to a free loopback port; `port` receives the port.
int boundLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A loopback port on which nothing listens, held for the lifetime of the object.
class DeadPort {
public:
    DeadPort() { m_fd = boundLoopback(m_port); }
    ~DeadPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A plain HTTP server on loopback that answers every request with "true" and counts the
// connections it took, so a client that spoke plain HTTP would succeed and be seen.
class PlainHttpListener {
public:
    PlainHttpListener()
    {
        m_fd = boundLoopback(m_port);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        EXPECT_EQ(::pipe(m_wake), 0);
        m_thread = std::thread([this] { serve(); });
    }
    ~PlainHttpListener()
    {
        const char stop = 'x';
        EXPECT_EQ(::write(m_wake[1], &stop, 1), 1);
        m_thread.join();
        ::close(m_fd);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections.load(); }

private:
    void serve()
    {
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                return;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            ++m_connections;
            char buffer[4096];
            pollfd in{c, POLLIN, 0};
            if (::poll(&in, 1, 2000) > 0 && ::read(c, buffer, sizeof buffer) > 0) {
                static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                                            "Connection: close\r\n\r\ntrue\n";
                (void)!::write(c, reply, sizeof reply - 1);
            }
            ::close(c);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

class HttpClientTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        Core::useProxy.set(false);
        Core::proxy.set(QString());
        Core::proxyPort.set(QStringLiteral("80"));
        HttpClient::setTimeouts(5000, 10000);
    }
    void TearDown() override
    {
        ::unsetenv("https_proxy");
        ::unsetenv("HTTPS_PROXY");
        ::unsetenv("all_proxy");
        Core::useProxy.set(false);
    }
    QString url(const QString& rest = QStringLiteral("/api/test?accesskey=Geheim")) const
    {
        return QStringLiteral("https://www.") + service().domain() + rest;
    }
    static std::optional<IoFailure> failureOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const IoFailure& e) {
            return e;
        }
        return std::nullopt;
    }
};

TEST_F(HttpClientTest, GetAndPostReturnTheReplyLines)
{
    ASSERT_TRUE(service().setReplies({ServiceReply::text("1\r\nzwei\rdrei\n\nvier", 200, true), ServiceReply::text("")}));
    EXPECT_EQ(HttpClient::get(url()), (QStringList{"1", "zwei", "drei", "", "vier"}));
    EXPECT_TRUE(HttpClient::postForm(url(), "a=b").isEmpty());
    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].method, QStringLiteral("GET"));
    EXPECT_EQ(reqs[0].path, QStringLiteral("/api/test"));
    EXPECT_TRUE(reqs[0].body.isEmpty());
    EXPECT_EQ(reqs[1].method, QStringLiteral("POST"));
    EXPECT_EQ(reqs[1].body, QByteArray("a=b"));
    EXPECT_EQ(reqs[1].header(QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));
    EXPECT_TRUE(reqs[1].header(QStringLiteral("Expect")).isNull());
}

TEST_F(HttpClientTest, ErrorStatusIsAnIoFailureWithThatCode)
{
    for (int status : {301, 400, 403, 500, 503}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(service().setReplies({ServiceReply::httpError(status, "true")}));
        const auto f = failureOf([this] { HttpClient::get(url()); });
        ASSERT_TRUE(f);
        EXPECT_EQ(f->code(), status);
        EXPECT_FALSE(f->message().contains(QStringLiteral("Geheim")));
        EXPECT_FALSE(f->message().contains(QStringLiteral("https://")));
    }
}

TEST_F(HttpClientTest, ReplyLongerThanTheBoundIsAnIoFailure)
{
    const QByteArray fits(HttpClient::maxReplyBytes, 'x');
    ASSERT_TRUE(service().setReplies({ServiceReply::text(fits), ServiceReply::text(fits + "\ntrue", 200, true)}));
    EXPECT_EQ(HttpClient::get(url()), QStringList{QString::fromLatin1(fits)});
    const auto f = failureOf([this] { HttpClient::postForm(url(), "a=b"); });
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message(), QStringLiteral("Reply longer than 1048576 bytes"));
}

TEST_F(HttpClientTest, PlainHttpIsRefused)
{
    PlainHttpListener plain;
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/alarm?accesskey=Geheim").arg(plain.port());
    EXPECT_TRUE(failureOf([&] { HttpClient::get(url); }));
    EXPECT_TRUE(failureOf([&] { HttpClient::postForm(url, "delay=0"); }));
    EXPECT_EQ(plain.connections(), 0);
}

TEST_F(HttpClientTest, EnvironmentProxyIsIgnored)
{
    DeadPort dead;
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(dead.port());
    ::setenv("https_proxy", proxy.constData(), 1);
    ::setenv("HTTPS_PROXY", proxy.constData(), 1);
    ::setenv("all_proxy", proxy.constData(), 1);
    EXPECT_EQ(HttpClient::get(url()), QStringList{QStringLiteral("true")});
    EXPECT_EQ(service().requests().size(), 1);
}

TEST_F(HttpClientTest, ProxySettingIsUsedWhenOn)
{
    DeadPort dead;
    Core::proxy.set(QStringLiteral("127.0.0.1"));
    Core::proxyPort.set(QString::number(dead.port()));

    Core::useProxy.set(false);
    EXPECT_FALSE(failureOf([this] { HttpClient::get(url()); }));
    EXPECT_EQ(service().requests().size(), 1);

    // On: the request goes to the (dead) proxy and never reaches the service directly.
    Core::useProxy.set(true);
    const auto f = failureOf([this] { HttpClient::get(url()); });
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->message().contains(QStringLiteral("Geheim")));
    EXPECT_EQ(service().requests().size(), 1);

    // On without a host: no proxy.
    Core::proxy.set(QString());
    EXPECT_FALSE(failureOf([this] { HttpClient::get(url()); }));
    EXPECT_EQ(service().requests().size(), 2);
}

TEST_F(HttpClientTest, RequestsTunnelThroughTheProxy)
{
    Core::useProxy.set(true);
    Core::proxy.set(QStringLiteral(" 127.0.0.1 "));
    Core::proxyPort.set(QString::number(service().proxyPort()));
    EXPECT_EQ(HttpClient::postForm(url(), "x=1"), QStringList{QStringLiteral("true")});
    auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].method, QStringLiteral("CONNECT"));
    EXPECT_EQ(reqs[0].path, QStringLiteral("www.") + service().domain());
    EXPECT_EQ(reqs[1].method, QStringLiteral("POST"));
    EXPECT_EQ(reqs[1].body, QByteArray("x=1"));

    // The tunnel changes nothing about trust: an unrelated CA is still refused.
    Core::serviceCaFile.set(service().wrongCaFile());
    EXPECT_TRUE(failureOf([this] { HttpClient::get(url()); }));
    reqs = service().requests();
    ASSERT_EQ(reqs.size(), 3);
    EXPECT_EQ(reqs[2].method, QStringLiteral("CONNECT"));
}

// Senders do not wait for each other: while one request hangs, others started later are answered,
// and the hanging one still ends at its time-out.
TEST_F(HttpClientTest, RequestsOfSeveralSendersRunSideBySide)
{
    HttpClient::setTimeouts(5000, 3000);
    ASSERT_TRUE(service().setReplies({ServiceReply::hang()}));
    const QString to = url(); // taken now: the double is busy while it waits for requests
    std::atomic<bool> hangingEnded{false};
    std::optional<IoFailure> hangFailure;
    std::thread hanging([&] {
        hangFailure = failureOf([&] { HttpClient::postForm(to, "delay=0"); });
        hangingEnded = true;
    });
    EXPECT_TRUE(service().waitForRequests(1, 5000));

    constexpr int others = 10;
    std::atomic<int> answeredMeanwhile{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < others; ++i) {
        senders.emplace_back([&, i] {
            const QStringList reply = HttpClient::postForm(to, "delay=" + QByteArray::number(i));
            if (reply == QStringList{QStringLiteral("true")} && !hangingEnded.load())
                ++answeredMeanwhile;
        });
    }
    for (std::thread& t : senders)
        t.join();
    EXPECT_EQ(answeredMeanwhile.load(), others);
    hanging.join();
    ASSERT_TRUE(hangFailure);
    EXPECT_EQ(service().requests().size(), 1 + others);
}

// Every alarm sends from a thread of its own that then ends. A TLS library that keeps state for
// each thread that ever made a handshake would make a station grow with every alarm it sends.
TEST_F(HttpClientTest, SendsFromThreadsThatEndLeaveNoMemoryBehind)
{
    const auto sendFromNewThreads = [this](int n) {
        for (int i = 0; i < n; ++i) {
            QStringList reply;
            std::thread([&] { reply = HttpClient::postForm(url(), "delay=0"); }).join();
            ASSERT_EQ(reply, QStringList{QStringLiteral("true")});
        }
    };
    sendFromNewThreads(20); // the client's and the library's one-time set-up
    const size_t before = heapInUse();
    constexpr int sends = 200;
    sendFromNewThreads(sends);
    const long long grown = static_cast<long long>(heapInUse()) - static_cast<long long>(before);
    // The per-thread state seen was about 190 bytes.
    EXPECT_LT(grown, sends * 8) << "heap grew by " << grown << " bytes over " << sends << " sends";
    EXPECT_EQ(service().requests().size(), 20 + sends);
}

} // namespace

int main(int argc, char** argv)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr char noThreadCache[] = "glibc.malloc.tcache_count=0";
    const QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    if (!tunables.contains(noThreadCache)) {
        // Tunables are read at start only: once more with the cache off.
        ::setenv("GLIBC_TUNABLES", (tunables.isEmpty() ? QByteArray(noThreadCache) : tunables + ':' + noThreadCache).constData(), 1);
        ::execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
