// The alarm sender against the HTTPS double: what goes over the wire, how the reply decides,
// what the station shows, and that the access key never leaks.
#include "base/Core.h"
#include "base/IoFailure.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/HttpClient.h"
#include "net/SentAlert.h"
#include "net/ServiceAddress.h"
#include "support/ServiceFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Distinctive enough not to turn up in a log line by chance, so a plain contains() finds a leak.
const QString kKey = QStringLiteral("S3cr3t-Key_42");

// Collects what the sender reports through the UI hooks: label texts, event texts and printed
// sheets. The mutex is needed because ThreadsSendAtTheSameTime sends from several threads at once.
struct Shown {
    std::mutex m;
    QStringList labels, events;
    std::vector<QStringList> sheets;
    void clear()
    {
        std::lock_guard lock(m);
        labels.clear();
        events.clear();
        sheets.clear();
    }
};

using Send = std::function<void()>;

// Runs a send and returns the failure, if any.
std::optional<IoFailure> attempt(const Send& send)
{
    // Only IoFailure is turned into a result. An exception of another type passes through and
    // fails the test, which FailingPrinterDoesNotFailTheSend relies on.
    try {
        send();
    } catch (const IoFailure& f) {
        return f;
    }
    return std::nullopt;
}

// Fixture that records the three things a send leaves behind besides the request: log records in
// capture, UI output in shown, and the failure that attempt returns. Tests change settings or
// hooks after SetUp and then send.
class SentAlertTest : public ServiceTest {
protected:

    void SetUp() override
    {
        ServiceTest::SetUp();
        // LogLines expects records of level Fine, so the logger has to let them through.
        Core::logger()->setLevel(Level::Fine);
        Core::accessKey.set(kKey);
        Core::useProxy.set(false);
        AlarmPrinterSettings::print.set(true);
        HttpClient::setTimeouts(5000, 10000);
        // Drops the records made during set-up, so that a test that compares the complete list of
        // messages sees just its own.
        capture->take();
        shown.clear();
        // The three hooks hold a pointer to this fixture and lock the mutex of shown. A test must
        // therefore not hold that lock while it sends.
        UiHooks::lastAlert.set([this](const QString& t) {
            std::lock_guard lock(shown.m);
            shown.labels << t;
        });
        UiHooks::ereignis.set([this](const QString& t) {
            std::lock_guard lock(shown.m);
            shown.events << t;
        });
        UiHooks::printSheet.set([this](const QString& a, const QString& b, const QString& c, const QString& d,
                                       const QString& e) {
            std::lock_guard lock(shown.m);
            shown.sheets.push_back({a, b, c, d, e});
        });
    }

    void TearDown() override
    {
        // Cleared before the fixture is destroyed; a hook left in place would write to a dead
        // object.
        UiHooks::lastAlert.clear();
        UiHooks::ereignis.clear();
        UiHooks::printSheet.clear();
        // Whatever the test did: the key is in no log record.
        for (const auto& r : capture->take()) {
            EXPECT_FALSE(r.message.contains(kKey)) << r.message.toStdString();
            EXPECT_FALSE(r.thrown.contains(kKey)) << r.thrown.toStdString();
        }
    }

    // A failure text may be logged or shown by whoever catches it, so it must hold neither the key
    // nor the https address nor the parameter name that comes before the key.
    static void expectClean(const IoFailure& f)
    {
        EXPECT_FALSE(f.message().contains(kKey)) << f.message().toStdString();
        EXPECT_FALSE(f.message().contains(QStringLiteral("https://"))) << f.message().toStdString();
        EXPECT_FALSE(f.message().contains(QStringLiteral("accesskey"), Qt::CaseInsensitive));
    }
    ScopedLogCapture capture;
    Shown shown;
};

// Pins the body byte for byte, as the order of the fields matters here. In the full form, type,
// text and address are present even when empty, while ric, vehicle and priority appear only when
// set. lat and long go out as a pair or not at all: 51.5 with an empty long leaves no coordinate.
// delay comes last and may be negative.
TEST_F(SentAlertTest, BodyTable)
{
    struct Case {
        const char* name;
        Send send;
        QByteArray body;
    };
    // Form encoding as the cases show it: a blank becomes +, the characters . - * _ stay, and
    // others such as ~ and / become the percent codes of their UTF-8 bytes, so ü is sent as
    // %C3%BC.
    const std::vector<Case> cases = {
        {"tone", [] { SentAlert::sent(0); }, "delay=0"},
        {"keyword blank", [] { SentAlert::sent(QStringLiteral("Feuer 2"), 3); }, "type=Feuer+2&delay=3"},
        {"bare full form",
         [] { SentAlert::sent("F1", "Brand", "Hauptstr. 1", "", "", "", "", false, 0); },
         "type=F1&text=Brand&address=Hauptstr.+1&delay=0"},
        {"priority before delay",
         [] { SentAlert::sent("F1", "Brand", "Hauptstr. 1", "", "", "", "", true, 0); },
         "type=F1&text=Brand&address=Hauptstr.+1&priority=true&delay=0"},
        {"umlauts as UTF-8 bytes",
         [] { SentAlert::sent(QStringLiteral("Türöffnung"), QStringLiteral("Straße"), "", "", "", "", "", false, 0); },
         "type=T%C3%BCr%C3%B6ffnung&text=Stra%C3%9Fe&address=&delay=0"},
        {"lat without long",
         [] { SentAlert::sent("F", "T", "A", "", "", "51.5", "", false, 2); }, "type=F&text=T&address=A&delay=2"},
        {"lat with absent long",
         [] { SentAlert::sent("F", "T", "A", "", "", "51.5", QString(), false, 2); }, "type=F&text=T&address=A&delay=2"},
        {"long without lat",
         [] { SentAlert::sent("F", "T", "A", "", "", "", "7.25", false, 2); }, "type=F&text=T&address=A&delay=2"},
        {"everything, in order",
         [] { SentAlert::sent("B3", "Feuer & Rauch", "Am Markt 5", "R1,R2", "HLF 20", "51.5", "7.25", true, 5); },
         "type=B3&text=Feuer+%26+Rauch&address=Am+Markt+5&ric=R1%2CR2&vehicle=HLF+20&lat=51.5&long=7.25"
         "&priority=true&delay=5"},
        {"vehicle without ric",
         [] { SentAlert::sent("F", "T", "A", "", "LF 1", "", "", false, 0); }, "type=F&text=T&address=A&vehicle=LF+1&delay=0"},
        {"kept characters and the rest",
         [] { SentAlert::sent(QStringLiteral("a.b-c*d_e~f/g+h=i?"), -1); },
         "type=a.b-c*d_e%7Ef%2Fg%2Bh%3Di%3F&delay=-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service().clearRequests());
        const auto failure = attempt(c.send);
        // The streamed text is evaluated only if the assertion fails, which is when failure holds
        // a value.
        ASSERT_FALSE(failure) << failure->message().toStdString();
        const auto reqs = service().requests();
        ASSERT_EQ(reqs.size(), 1);
        const ServiceRequest& r = reqs.at(0);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.method, QStringLiteral("POST"));
        EXPECT_EQ(r.path, QStringLiteral("/api/alarm"));
        EXPECT_EQ(r.queryItem(QStringLiteral("accesskey")), kKey);
        EXPECT_EQ(r.header(QStringLiteral("Host")), QStringLiteral("www.") + service().domain());
        EXPECT_EQ(r.header(QStringLiteral("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
        // The length counts the encoded bytes, not the characters typed: the body delay=0 gives 7.
        EXPECT_EQ(r.header(QStringLiteral("Content-Length")), QString::number(c.body.size()));
    }
}

// The reply is judged line by line. Each line containing "true" adds one label and one event, and
// the first line without it ends the send with code 666. Printing waits until the whole reply has
// passed: "true" then "false" leaves one label and no sheet. An empty reply has no line to object
// to, so it succeeds with no label but one sheet. A blank second line, however, counts as a line
// without "true".
TEST_F(SentAlertTest, ReplyTable)
{
    struct Case {
        const char* name;
        ServiceReply reply;
        // Expected failure code: 666 for a reply without "true", the HTTP status for an HTTP error
        // even if its body says "true", and 0 for a dropped connection.
        int failCode; // -1: success
        int labels;
        bool printed;
    };
    const std::vector<Case> cases = {
        {"true", ServiceReply::text("true"), -1, 1, true},
        {"true anywhere in the line", ServiceReply::text("{\"ok\":true}\r\n"), -1, 1, true},
        {"two true lines", ServiceReply::text("true\ntrue\n", 200, true), -1, 2, true},
        {"true then false", ServiceReply::text("true\nfalse\n", 200, true), 666, 1, false},
        {"false then true", ServiceReply::text("false\ntrue\n"), 666, 0, false},
        {"upper case is not true", ServiceReply::text("TRUE"), 666, 0, false},
        {"empty reply", ServiceReply::text(""), -1, 0, true},
        {"true and an empty line", ServiceReply::text("true\n\n"), 666, 1, false},
        {"HTTP 500", ServiceReply::httpError(500, "true"), 500, 0, false},
        {"HTTP 404", ServiceReply::httpError(404, "true"), 404, 0, false},
        {"dropped connection", ServiceReply::drop(), 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Labels and log records pile up over the cases, so both are emptied before each send.
        shown.clear();
        capture->take();
        ASSERT_TRUE(service().setReplies({c.reply}));
        const auto failure = attempt([] { SentAlert::sent(QStringLiteral("Feuer"), 0); });
        const QStringList severe = capture->messages(Level::Severe);
        if (c.failCode < 0) {
            EXPECT_FALSE(failure) << failure->message().toStdString();
            EXPECT_TRUE(severe.isEmpty());
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->code(), c.failCode);
            expectClean(*failure);
            if (c.failCode == 666) {
                EXPECT_EQ(failure->message(), QStringLiteral("True not found"));
                EXPECT_EQ(severe, QStringList{QStringLiteral("SentAlert.sent: error! true not found in server replay")});
            } else {
                EXPECT_TRUE(severe.isEmpty()) << "connection failures are the caller's to log";
            }
        }
        // Taken after the send and released at the end of each pass. The hooks and clear() lock
        // the same mutex, which is not recursive, so holding it any longer would block the next
        // case.
        std::lock_guard lock(shown.m);
        ASSERT_EQ(shown.labels.size(), c.labels);
        // Day and month may have one digit, the time has two for each part, as in "3.7. 08:15:00 -
        // Sw Feuer".
        for (const QString& label : shown.labels)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\. \\d\\d:\\d\\d:\\d\\d - Sw Feuer$"))
                            .match(label)
                            .hasMatch())
                << label.toStdString();
        // Builds a list with as many copies of the text as labels are expected: each label comes
        // with one event.
        EXPECT_EQ(shown.events, QStringList(c.labels, QStringLiteral("Sw Feuer")));
        EXPECT_EQ(shown.sheets.size(), c.printed ? 1u : 0u);
    }
    // One request for each case, the failed ones included: the sender does not repeat a send by
    // itself.
    EXPECT_EQ(service().requests().size(), static_cast<qsizetype>(cases.size()));
}

TEST_F(SentAlertTest, HangEndsAsTimeOut)
{
    // Both limits are far below the 20000 of the hanging reply, so it is the client that has to
    // give up.
    HttpClient::setTimeouts(2000, 1000);
    ASSERT_TRUE(service().setReplies({ServiceReply::hang(20000)}));
    const auto failure = attempt([] { SentAlert::sent(0); });
    ASSERT_TRUE(failure);
    // The wording may come from different layers; leaving out the first letter accepts both
    // Timeout and timeout.
    EXPECT_TRUE(failure->message().contains(QStringLiteral("imeout")) || failure->message().contains(QStringLiteral("timed out")))
        << failure->message().toStdString();
    expectClean(*failure);
    EXPECT_TRUE(shown.labels.isEmpty());
    EXPECT_TRUE(shown.sheets.empty());
    // The request did arrive, so the time ran out while waiting for the reply, and it was not sent
    // a second time.
    EXPECT_EQ(service().requests().size(), 1);
}

TEST_F(SentAlertTest, RefusedConnection)
{
    // A bound socket that never listens: connections to its port are refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The port stays 0 in the zeroed structure, which lets bind pick a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // Reads back the port that bind chose; it is in network byte order, hence ntohs below.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    Core::serviceDomain.set(QStringLiteral("localhost:") + QString::number(ntohs(a.sin_port)));

    // The socket is still open during the send, so no other process can take the port and answer.
    const auto failure = attempt([] { SentAlert::sent(QStringLiteral("Feuer"), 0); });
    ::close(fd);
    ASSERT_TRUE(failure);
    expectClean(*failure);
    // As in ReplyTable, a connection failure is thrown but not logged as severe; that is left to
    // the caller.
    EXPECT_TRUE(capture->messages(Level::Severe).isEmpty());
    EXPECT_TRUE(shown.labels.isEmpty());
    EXPECT_TRUE(shown.sheets.empty());
}

// The key travels in the query of the request. The certificate check must therefore end the
// connection during the TLS handshake, before the request is written. This has to hold for a CA
// that did not sign the certificate, for the system store and for a CA file that does not exist.
TEST_F(SentAlertTest, UntrustedCertificateIsRefusedBeforeTheKeyLeaves)
{
    const QStringList caFiles = {service().wrongCaFile(), QString() /* system store */,
                                 service().caFile() + QStringLiteral(".missing")};
    for (const QString& ca : caFiles) {
        SCOPED_TRACE(ca.toStdString());
        Core::serviceCaFile.set(ca);
        const auto failure = attempt([] { SentAlert::sent(0); });
        ASSERT_TRUE(failure);
        expectClean(*failure);
    }
    // Checked once for the three attempts together: none of them got a request through.
    EXPECT_TRUE(service().requests().isEmpty());
    EXPECT_TRUE(shown.labels.isEmpty());
}

// Each pair must be refused before anything is sent. The first part has to be a single ASCII host
// label, so empty text, a blank, a dot, an @ and an umlaut fail. The domain may not bring in a
// path, a fragment, a user part, a leading or trailing dot or an underscore, and it may not be
// empty. A port, if a colon announces one, must be plain digits from 1 to 65535; 65536 is the
// first value too high.
TEST_F(SentAlertTest, MalformedAddressSendsNothing)
{
    const QString d = service().domain();
    const struct {
        QString devMode, domain;
    } cases[] = {
        {QStringLiteral(""), d},
        {QStringLiteral("ww w"), d},
        {QStringLiteral("www.localhost"), d},
        {QStringLiteral("www@localhost"), d},
        {QStringLiteral("w\u00e4w"), d},
        {QStringLiteral("www"), d + QStringLiteral("/x?")},
        {QStringLiteral("www"), d + QStringLiteral("#")},
        {QStringLiteral("www"), QStringLiteral("user@") + d},
        {QStringLiteral("www"), QStringLiteral(".") + d},
        {QStringLiteral("www"), QStringLiteral("localhost.:") + QString::number(service().port())},
        {QStringLiteral("www"), QStringLiteral("localhost:")},
        {QStringLiteral("www"), QStringLiteral("localhost:0")},
        {QStringLiteral("www"), QStringLiteral("localhost:65536")},
        {QStringLiteral("www"), QStringLiteral("localhost:+443")},
        {QStringLiteral("www"), QStringLiteral("lo_calhost:443")},
        {QStringLiteral("www"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.devMode + QStringLiteral(" | ") + c.domain).toStdString());
        // The address is fixed at first use. Without this call, later cases would be judged by the
        // address of an earlier one instead of their own.
        SentAlert::forgetEndpoint();
        Core::devMode.set(c.devMode);
        Core::serviceDomain.set(c.domain);
        const auto failure = attempt([] { SentAlert::sent(QStringLiteral("Feuer"), 0); });
        ASSERT_TRUE(failure);
        expectClean(*failure);
        // The next send fails the same way: the address is fixed for the process.
        EXPECT_TRUE(attempt([] { SentAlert::sent(0); }));
    }
    EXPECT_TRUE(service().requests().isEmpty());

    // The accepted forms, and the version host.
    EXPECT_EQ(ServiceAddress::host(QStringLiteral("test"), QStringLiteral("telvor.example")),
              QStringLiteral("test.telvor.example"));
    // Digits, dashes and capitals are accepted, and the result keeps the case and the port as
    // given.
    EXPECT_EQ(ServiceAddress::host(QStringLiteral("Dev-2"), QStringLiteral("a-1.b:8443")), QStringLiteral("Dev-2.a-1.b:8443"));
    Core::serviceDomain.set(QStringLiteral("telvor.example:443"));
    // The port stays in the host even though 443 is the default for HTTPS.
    EXPECT_EQ(ServiceAddress::versionHost(), QStringLiteral("www.telvor.example:443"));
}

// Host and key are taken from the settings at the first send and then kept. A changed setting
// therefore has no effect until forgetEndpoint is called.
TEST_F(SentAlertTest, EndpointIsBuiltOnceAtFirstUse)
{
    ASSERT_FALSE(attempt([] { SentAlert::sent(0); }));
    // Changed after the first send, so the second request must still carry the www host and the
    // old key.
    Core::devMode.set(QStringLiteral("test"));
    Core::accessKey.set(QStringLiteral("OtherKey"));
    ASSERT_FALSE(attempt([] { SentAlert::sent(1); }));
    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs.at(1).header(QStringLiteral("Host")), QStringLiteral("www.") + service().domain());
    EXPECT_EQ(reqs.at(1).queryItem(QStringLiteral("accesskey")), kKey);

    // After a rebuild (a new process) the new values are used; test.localhost is a name of the
    // double's certificate too.
    SentAlert::forgetEndpoint();
    ASSERT_FALSE(attempt([] { SentAlert::sent(2); }));
    const auto after = service().requests();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.at(2).header(QStringLiteral("Host")), QStringLiteral("test.") + service().domain());
    EXPECT_EQ(after.at(2).queryItem(QStringLiteral("accesskey")), QStringLiteral("OtherKey"));
}

// The key has to be percent-encoded in the address. Put in raw, a&b=c#d e/f would be read as the
// key "a", followed by an item b, with the rest after # taken for a fragment and not sent.
TEST_F(SentAlertTest, KeyWithSpecialCharactersStaysInTheQuery)
{
    const QString key = QStringLiteral("a&b=c#d e/f");
    // Set before the first send, because the key becomes part of the endpoint there.
    Core::accessKey.set(key);
    ASSERT_FALSE(attempt([] { SentAlert::sent(0); }));
    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs.at(0).path, QStringLiteral("/api/alarm"));
    EXPECT_EQ(reqs.at(0).queryItem(QStringLiteral("accesskey")), key);
    EXPECT_EQ(reqs.at(0).body, QByteArray("delay=0"));
}

TEST_F(SentAlertTest, LogLines)
{
    // The logged address stops right after "accesskey=", which keeps the call visible in the log
    // without the key.
    const QString endpoint = QStringLiteral("https://www.") + service().domain() + QStringLiteral("/api/alarm?accesskey=");

    ASSERT_FALSE(attempt([] { SentAlert::sent(4); }));
    EXPECT_EQ(capture->messages(Level::Fine),
              (QStringList{QStringLiteral("sent1 - servUrl ") + endpoint + QStringLiteral(" mDelay: 4"),
                           QStringLiteral("Antwort: true")}));
    // Emptied after each send, so the next comparison starts at that send's first line.
    capture->take();

    ASSERT_FALSE(attempt([] { SentAlert::sent(QStringLiteral("Feuer 2"), 0); }));
    // value(0) gives an empty string when nothing was logged, so the check fails without reading
    // past the end of the list.
    EXPECT_EQ(capture->messages(Level::Fine).value(0),
              QStringLiteral("sent2 - servUrl ") + endpoint + QStringLiteral(" mtype: Feuer 2 mDelay: 0"));
    capture->take();

    // A lat without a long: the first log line still shows both values as passed in, while the
    // logged body leaves the pair out, just as BodyTable expects.
    ASSERT_FALSE(attempt([] { SentAlert::sent("F", "T x", "A", "G1", "V1", "51.5", "", true, 3); }));
    EXPECT_EQ(capture->messages(Level::Fine),
              (QStringList{QStringLiteral("Sende Lvl 3oder4  mtype: F mMessage: T x mAdress: A mGruppe: G1 mFhzg V1 "
                                          "mDelay: 3 mlat: 51.5 mlong "),
                           QStringLiteral("SentAlert body: type=F&text=T+x&address=A&ric=G1&vehicle=V1&priority=true&delay=3"),
                           QStringLiteral("Antwort: true")}));
    capture->take();

    // Without coordinates the log line has no lat part.
    ASSERT_FALSE(attempt([] { SentAlert::sent("F", "T", "A", "", "", QString(), QString(), false, 0); }));
    EXPECT_EQ(capture->messages(Level::Fine).value(0),
              QStringLiteral("Sende Lvl 3oder4  mtype: F mMessage: T mAdress: A mGruppe:  mFhzg  mDelay: 0"));
}

// The event text carries a prefix (Sw B2) or field marks (-S: B3), whereas the sheet gets the bare
// values. A sheet has five columns, and the ones a form does not fill are empty. The coordinates 1
// and 2 appear in neither.
TEST_F(SentAlertTest, EventTextsAndSheetsPerForm)
{
    ASSERT_FALSE(attempt([] { SentAlert::sent(0); }));
    ASSERT_FALSE(attempt([] { SentAlert::sent(QStringLiteral("B2"), 0); }));
    ASSERT_FALSE(attempt([] { SentAlert::sent("B3", "Brand", "Weg 1", "G", "HLF", "1", "2", false, 0); }));
    std::lock_guard lock(shown.m);
    EXPECT_EQ(shown.events, (QStringList{QStringLiteral("Tonruf"), QStringLiteral("Sw B2"),
                                         QStringLiteral("-S: B3 -M: Brand -A: Weg 1 -G: G -F: HLF")}));
    ASSERT_EQ(shown.sheets.size(), 3u);
    EXPECT_EQ(shown.sheets[0], (QStringList{QStringLiteral("Tonruf"), "", "", "", ""}));
    EXPECT_EQ(shown.sheets[1], (QStringList{QStringLiteral("B2"), "", "", "", ""}));
    EXPECT_EQ(shown.sheets[2], (QStringList{"B3", "Brand", "Weg 1", "G", "HLF"}));
}

TEST_F(SentAlertTest, PrintingOffPrintsNothing)
{
    AlarmPrinterSettings::print.set(false);
    ASSERT_FALSE(attempt([] { SentAlert::sent(0); }));
    EXPECT_TRUE(shown.sheets.empty());
    // Switching off the printer must not affect the display.
    EXPECT_EQ(shown.labels.size(), 1);
}

TEST_F(SentAlertTest, FailingPrinterDoesNotFailTheSend)
{
    // A runtime_error is not an IoFailure, so attempt would not catch it. The test passes only if
    // the sender keeps the printer's exception to itself.
    UiHooks::printSheet.set([](const QString&, const QString&, const QString&, const QString&, const QString&) {
        throw std::runtime_error("paper jam");
    });
    EXPECT_FALSE(attempt([] { SentAlert::sent(0); }));
    EXPECT_EQ(service().requests().size(), 1);
}

// Without the label hook the sender writes one line to standard output for each "true" line, two
// in this case, and reports no event although the event hook is still set.
TEST_F(SentAlertTest, WithoutWindowPrintsTheNoLabelLine)
{
    UiHooks::lastAlert.clear();
    ASSERT_TRUE(service().setReplies({ServiceReply::text("true\ntrue")}));
    const QString separator = Core::lineSeparator.get();
    Core::lineSeparator.set(QStringLiteral("\r\n")); // the platform's separator, as on Windows
    ::testing::internal::CaptureStdout();
    const auto failure = attempt([] { SentAlert::sent(QStringLiteral("Feuer"), 0); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The separator is put back before the ASSERT, which leaves the test at once on failure and
    // would otherwise pass the changed value on to later tests.
    Core::lineSeparator.set(separator);
    ASSERT_FALSE(failure);
    EXPECT_EQ(out, "Kein JLabel lbLastAlert. ereignis: Sw Feuer\r\nKein JLabel lbLastAlert. ereignis: Sw Feuer\r\n");
    EXPECT_TRUE(shown.events.isEmpty());
}

// Four threads with five sends each must give 20 requests and 20 labels: none lost, doubled or
// failed when the calls overlap.
TEST_F(SentAlertTest, ThreadsSendAtTheSameTime)
{
    constexpr int kThreads = 4, kEach = 5;
    // Atomic because several threads may count a failure at the same moment.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kEach; ++i)
                if (attempt([&] { SentAlert::sent(QStringLiteral("T%1").arg(t), i); }))
                    ++failures;
        });
    // The threads use failures by reference, so they must have ended before it is read and before
    // the test returns. After the join, shown can be read without its lock too.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(service().waitForRequests(kThreads * kEach, 5000));
    EXPECT_EQ(service().requests().size(), kThreads * kEach);
    EXPECT_EQ(shown.labels.size(), kThreads * kEach);
}

} // namespace

// The result of RUN_ALL_TESTS becomes the exit code, which is how a failed test reaches whoever
// started the program.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
