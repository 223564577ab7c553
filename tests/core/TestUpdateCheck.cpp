// The version check against the HTTPS double: which reply lines set the newest version, which
// are logged as wrong, and that "End UpdateCheck" is always the last line.
#include "base/Core.h"
#include "log/Logger.h"
#include "net/UpdateCheck.h"
#include "support/ServiceFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string s(const QString& t) { return t.toStdString(); }

class UpdateCheckTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // Discards whatever the base set-up logged, so the first take() in a test returns only
        // records of the check it ran.
        capture->take();
    }
    ScopedLogCapture capture;
};

// One reply and its outcome: the check starts with servVersion at before and must leave it at
// after. The list severe holds the exact Severe messages in order; an empty list demands that
// there are none.
struct ReplyRow {
    const char* name;
    QByteArray body;
    int before;
    int after;
    QStringList severe;
};

TEST_F(UpdateCheckTest, ReplyTable)
{
    const QString notTrue = QStringLiteral("Authing: error! true not found in server reply");
    // The expected errors fit a value that is the second-to-last piece of a line cut at its double
    // quotes, empty pieces at the end dropped. The first row ends in the pieces 10080 and }}, so
    // 10080 counts; "true" leaves an empty piece and true, so r is empty; true" leaves a single
    // piece. Rows that must keep the version start at 10076, which would also reveal a reset to 0.
    const QList<ReplyRow> rows = {
        {"the service's answer", "{\"success\":true,\"data\":{\"version\":\"10080\"}}", 0, 10080, {}},
        {"a value that is no number", "{\"success\":true,\"data\":{\"version\":\"10x80\"}}", 10076, 10076,
            {"UpdateChecker falschen Wert empfangen: l: {\"success\":true,\"data\":{\"version\":\"10x80\"}} r: 10x80 e: "
             "not a decimal number: \"10x80\""}},
        {"quoted true alone", "\"true\"", 10076, 10076,
            {"UpdateChecker falschen Wert empfangen: l: \"true\" r:  e: not a decimal number: \"\""}},
        {"a single quote at the end", "true\"", 10076, 10076,
            {"UpdateChecker falschen Wert empfangen: l: true\" r:  e: no second-to-last piece in 1 piece(s)"}},
        {"true without quotes", "true", 10076, 10076, {}},
        {"no true", "{\"success\":false,\"data\":{\"version\":\"10090\"}}", 10076, 10076, {notTrue}},
        {"every line counts", "{\"success\":true,\"version\":\"10081\"}\nnothing here\n\"success\":true,\"v\":\"10082\"}",
            0, 10082, {notTrue}},
        {"an empty reply", "", 10076, 10076, {}},
    };
    for (const ReplyRow& row : rows) {
        SCOPED_TRACE(row.name);
        // servVersion is global and still holds the previous row's result.
        Core::servVersion.store(row.before);
        ASSERT_TRUE(service().setReplies({ServiceReply::text(row.body)}));
        UpdateCheck().run();
        EXPECT_EQ(Core::servVersion.load(), row.after);

        // Taken once per row, so the counts below concern this run alone; the assertion after it
        // guards back(), which is undefined on an empty container.
        const auto records = capture->take();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(s(records.back().message), "End UpdateCheck");
        EXPECT_EQ(records.back().level, Level::Finest);
        EXPECT_EQ(s(LogCapture::messagesOf(records, Level::Severe).join(QLatin1Char('\n'))), s(row.severe.join(QLatin1Char('\n'))));
        EXPECT_TRUE(LogCapture::messagesOf(records, Level::Warning).isEmpty());
        const QStringList fine = LogCapture::messagesOf(records, Level::Fine);
        ASSERT_FALSE(fine.isEmpty());
        EXPECT_EQ(s(fine.first()), s(QStringLiteral("UpdateCheck: https://www.") + service().domain()
                                     + QStringLiteral("/api/version-tessaline")));
        // The address line checked above accounts for the minus 1. The three-line reply has two
        // line breaks, giving 2 + 1 = 3 records; an empty body would give 0 + 1 = 1 and is
        // therefore handled apart.
        EXPECT_EQ(fine.size() - 1, row.body.isEmpty() ? 0 : row.body.count('\n') + 1); // one line per reply line
    }
}

TEST_F(UpdateCheckTest, AsksTheVersionHostWhateverDevModeSays)
{
    Core::devMode.set(QStringLiteral("test"));
    ASSERT_TRUE(service().setReplies({ServiceReply::text("{\"success\":true,\"data\":{\"version\":\"10077\"}}")}));
    std::thread t = UpdateCheck::start();
    // The join makes the version and the request list final before they are read.
    t.join();
    EXPECT_EQ(Core::servVersion.load(), 10077);
    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(s(reqs.at(0).method), "GET");
    EXPECT_EQ(s(reqs.at(0).path), "/api/version-tessaline");
    EXPECT_TRUE(reqs.at(0).query.isEmpty());
    // Only the beginning is compared because the port follows. The www shows that the devMode
    // value "test" did not choose the host.
    EXPECT_TRUE(reqs.at(0).header(QStringLiteral("Host")).startsWith(QStringLiteral("www.localhost:")));
}

TEST_F(UpdateCheckTest, FailuresKeepTheVersionAndEndTheCheck)
{
    Core::servVersion.store(10079);
    ASSERT_TRUE(service().setReplies({ServiceReply::httpError(500)}));
    UpdateCheck().run();
    auto records = capture->take();
    EXPECT_EQ(Core::servVersion.load(), 10079);
    QStringList warnings = LogCapture::messagesOf(records, Level::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.at(0).startsWith(QStringLiteral("UpdaterCheck konnte keine Verbindung herstellten. IOE: ")))
        << s(warnings.at(0));
    EXPECT_EQ(s(records.back().message), "End UpdateCheck");

    // A domain that is no host name: no request at all.
    service().clearRequests();
    Core::serviceDomain.set(QStringLiteral("evil.example/path"));
    UpdateCheck().run();
    // Holds the second run's records only, as the first run's were taken above; likewise the
    // cleared request list, if still empty, proves that this run sent nothing.
    records = capture->take();
    EXPECT_TRUE(service().requests().isEmpty());
    const QStringList severe = LogCapture::messagesOf(records, Level::Severe);
    ASSERT_EQ(severe.size(), 1);
    EXPECT_TRUE(severe.at(0).startsWith(QStringLiteral("UC MaURLe: "))) << s(severe.at(0));
    EXPECT_EQ(s(records.back().message), "End UpdateCheck");
    // Still the value stored at the start, after both the HTTP 500 and the unusable domain.
    EXPECT_EQ(Core::servVersion.load(), 10079);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
