// The alarm service failing in the ways a real one does, with the program run as a process
// and a command-line alarm: down for the first tries and then up, answering garbage, hanging
// until the time-out, presenting a certificate of another CA. Pauses are real (the first ones
// of the schedule: 1 s, 2 s); the whole schedule is checked in-process by the repeater tests.
#include "FaultKit.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

using namespace FaultKit;
using StationKit::Station;

namespace {

const QString kKey = QStringLiteral("Fault-K3y_911");
// Both the first send's and the repeater's warning after a failed try.
const QString kFailed = QStringLiteral("Alarmauslösung fehlgeschlagen,...");
const QString kUndelivered = QStringLiteral("konnte nicht zugestellt werden");
// Log times have milliseconds; the double's clock is read a little after the log line.
constexpr qint64 kSlackMs = 5;

int delayOf(const ServiceRequest& r)
{
    const int at = r.body.lastIndexOf("delay=");
    return at < 0 ? -1 : r.body.mid(at + 6).toInt();
}
QByteArray withoutDelay(const ServiceRequest& r) { return r.body.left(r.body.lastIndexOf("delay=")); }

class ServiceFaults : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
    }
    // A station of `level` sending pager texts (mode 2) or structured alarms (mode 1).
    static void prepare(Station& st, int level, int mode, QMap<QString, QString> more = {})
    {
        more.insert(QStringLiteral("Kommandozeilenmodus"), QString::number(mode));
        st.prepare(service(), level, kKey, more);
        ASSERT_TRUE(service().clearRequests());
    }
    static void expectDelivered(const Station& st)
    {
        const QString log = st.log();
        EXPECT_FALSE(log.contains(kUndelivered)) << log.right(3000).toStdString();
        EXPECT_FALSE(log.contains(kKey));
    }
};

// A pager text: the first send is refused (nothing listens), two seconds later the repeater's
// first try (delay 1) finds the service up.
TEST_F(ServiceFaults, DownForTheFirstSendThenUp)
{
    Gate gate(service().port());
    Station st;
    prepare(st, 3, 2, {{QStringLiteral("serviceDomain"), gate.domain()}});

    Program p(st, {QStringLiteral("F3 Brand Hauptstr 5")});
    ASSERT_TRUE(waitForLog(st, kFailed, 1, 30000)) << st.log().toStdString();
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(p.finishedWithZero(60000)) << p.output().toStdString();

    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(delayOf(reqs[0]), 1);
    EXPECT_TRUE(reqs[0].body.startsWith("type=")) << reqs[0].body.toStdString();
    const auto failed = logLines(st, kFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_GE(reqs[0].timeMs - failed[0].ms, 2000 - kSlackMs);
    EXPECT_LT(reqs[0].timeMs - failed[0].ms, 10000);
    expectDelivered(st);
}

// A structured alarm: refused at attempt 0 and, a second later, at attempt 2 (delay 3); two
// seconds after that attempt 4 (delay 7) gets through.
TEST_F(ServiceFaults, DownForTwoTriesThenUp)
{
    Gate gate(service().port());
    Station st;
    prepare(st, 4, 1, {{QStringLiteral("serviceDomain"), gate.domain()}});

    Program p(st, {QStringLiteral("F3"), QStringLiteral("Brand"), QStringLiteral("Hauptstr 5")});
    ASSERT_TRUE(waitForLog(st, kFailed, 2, 30000)) << st.log().toStdString();
    ASSERT_TRUE(gate.open());
    ASSERT_TRUE(p.finishedWithZero(60000)) << p.output().toStdString();

    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(delayOf(reqs[0]), 7);
    EXPECT_EQ(withoutDelay(reqs[0]), "type=F3&text=Brand&address=Hauptstra%C3%9Fe+5&");
    const auto failed = logLines(st, kFailed);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_GE(failed[1].ms - failed[0].ms, 1000 - kSlackMs);
    EXPECT_LT(failed[1].ms - failed[0].ms, 8000);
    EXPECT_GE(reqs[0].timeMs - failed[1].ms, 2000 - kSlackMs);
    EXPECT_LT(reqs[0].timeMs - failed[1].ms, 10000);
    expectDelivered(st);
}

// Whatever comes back that is not a plain "true" reply is a failed send: the same alarm is
// posted again two seconds later and the second reply takes it.
TEST_F(ServiceFaults, GarbageRepliesAreRetried)
{
    const struct {
        const char* name;
        ServiceReply reply;
    } rows[] = {
        {"an error page", ServiceReply::text("<html><body><h1>503 Service Unavailable</h1></body></html>")},
        {"binary junk", ServiceReply::text(QByteArray("\xff\xfe\x00tr\x00ue\x80\r\n\x1b[2J", 15))},
        {"true with an error status", ServiceReply::httpError(500, "true")},
        {"connection dropped", ServiceReply::drop()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Station st;
        prepare(st, 3, 2);
        ASSERT_TRUE(service().setReplies({row.reply}));

        Program p(st, {QStringLiteral("B2 Kleinbrand")});
        ASSERT_TRUE(p.finishedWithZero(60000)) << p.output().toStdString();
        const auto reqs = service().requests();
        ASSERT_EQ(reqs.size(), 2);
        EXPECT_EQ(delayOf(reqs[0]), 0);
        EXPECT_EQ(delayOf(reqs[1]), 1);
        EXPECT_EQ(withoutDelay(reqs[0]), withoutDelay(reqs[1]));
        EXPECT_GE(reqs[1].timeMs - reqs[0].timeMs, 2000);
        EXPECT_EQ(logLines(st, kFailed).size(), 1u);
        expectDelivered(st);
    }
}

// A service that takes the request and never answers: the request's own time-out (30 s) ends
// the try, and the alarm goes out at the next one.
TEST_F(ServiceFaults, HangingServiceTimesOutAndIsRetried)
{
    Station st;
    prepare(st, 3, 2);
    ASSERT_TRUE(service().setReplies({ServiceReply::hang(120000)}));

    Program p(st, {QStringLiteral("F3 Brand")});
    ASSERT_TRUE(p.finishedWithZero(90000)) << p.output().toStdString();
    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(delayOf(reqs[1]), 1);
    const qint64 gap = reqs[1].timeMs - reqs[0].timeMs;
    EXPECT_GE(gap, 30000 + 2000 - 500) << "time-out plus the two-second pause";
    EXPECT_LT(gap, 45000);
    expectDelivered(st);
}

// A certificate signed by a CA the station does not trust is refused before anything is sent,
// and the alarm is tried again on schedule (it never gets through; the test ends the program).
TEST_F(ServiceFaults, CertificateOfAnotherCaIsRefusedAndRetried)
{
    Station st;
    prepare(st, 3, 2, {{QStringLiteral("serviceCaFile"), service().wrongCaFile()}});

    Program p(st, {QStringLiteral("F3 Brand")});
    ASSERT_TRUE(waitForLog(st, kFailed, 2, 30000)) << st.log().toStdString();
    EXPECT_TRUE(p.running()) << "still retrying";
    p.kill();

    EXPECT_TRUE(service().requests().isEmpty()) << "nothing reached a peer it could not verify";
    const auto failed = logLines(st, kFailed);
    ASSERT_GE(failed.size(), 2u);
    EXPECT_GE(failed[1].ms - failed[0].ms, 2000 - kSlackMs);
    EXPECT_FALSE(st.log().contains(kKey));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
