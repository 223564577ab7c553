// The HTTPS client layer against the double: replies as lines, HTTP statuses, and the proxy
// rules (the environment never decides, the setting does).
#include "base/Core.h"
#include "base/IoFailure.h"
#include "net/HttpClient.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port on which nothing listens, held for the lifetime of the object.
class DeadPort {
public:
    DeadPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~DeadPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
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
    const auto f = failureOf([this] { HttpClient::get(QStringLiteral("http://www.") + service().domain() + QStringLiteral("/")); });
    ASSERT_TRUE(f);
    EXPECT_TRUE(service().requests().isEmpty());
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

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
