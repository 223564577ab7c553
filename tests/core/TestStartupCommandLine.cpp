// The command-line mode of the program run as a process without a display, against the HTTPS
// double: echo and usage lines by access level, the unknown mode, structured and pager-text
// alarms with their exact form bodies, status 0 after a failed send, and the access key on no
// stream and in no log line.
#include "StationKit.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace StationKit;

namespace {

// Runs the program as a separate process and judges it from outside: by its output, its exit
// status, its log and the requests that reach the service double. Each scenario prepares a Station
// with an access level, this key and any extra settings, runs it with arguments and then compares.
// Tests that look at requests clear the double's list after prepare() and before run(), so that
// only the run under test is counted. The same key text is later searched for in the output and
// the log, where it must not appear.
const QString kKey = QStringLiteral("Stat10n-K3y_cmd");

// Standard output without the console's log lines ("18.12. 23:12:53 - INFO: ...").
QStringList ownLines(const RunResult& r)
{
    // Compiled once and anchored at the start, so only a line that begins with date, time and dash
    // is dropped; an echo such as "0: help" stays.
    static const QRegularExpression logLine(QStringLiteral("^\\d\\d\\.\\d\\d\\. \\d\\d:\\d\\d:\\d\\d - "));
    QStringList out;
    for (const QString& l : r.outLines()) {
        if (!logLine.match(l).hasMatch())
            out << l;
    }
    return out;
}

// Turns the lines into one string, so that a single comparison covers their number, order and
// content and a failure prints them readably.
std::string joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

class CommandLine : public ServiceTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so it has to call it for the set-up of
        // ServiceTest to happen at all.
        ServiceTest::SetUp();
    }

    // Nothing secret on either stream or in the log file.
    static void expectNoKey(const Station& st, const RunResult& r)
    {
        EXPECT_FALSE(r.out.contains(kKey));
        EXPECT_FALSE(r.err.contains(kKey));
        EXPECT_FALSE(st.log().contains(kKey));
    }
};

struct ArgRow {
    const char* name;
    bool authed;
    int level;
    int mode;
    QStringList args;
    QStringList out; // standard output without log lines
    // Like endsEarly, compared for equality with what was found, so a false here demands that the
    // message is absent.
    bool unknownMode;
    bool endsEarly; // ends in the command line (usage), before the late settings
};

TEST_F(CommandLine, ArgumentTable)
{
    const QString lvl3 = QStringLiteral(
        "System zur Stufe 3 Vollzugriff Alarmierung bereit, Argumente: Einsatzstichwort Einsatznachricht Einsatzort");
    const QString notAuthed = QStringLiteral("System muss erst Authentifiziert werden!");
    // No row leads to an alarm: each ends in a usage line, an unknown mode or a missing
    // authentication. After a help request only the first argument is echoed, so "ignored" and "x"
    // don't appear, and levels 0 and 5 echo it but have no usage line. With an unknown mode
    // nothing is echoed.
    const QList<ArgRow> rows = {
        {"help level 3", true, 3, 1, {"help"}, {"0: help", lvl3}, false, true},
        {"question mark level 2", true, 2, 1, {"Wer?", "ignored"},
            {"0: Wer?", "System zur Stufe 2 Stichwort Alarmierung bereit, Argumente: Einsatzstichwort"}, false, true},
        {"level 0", true, 0, 1, {"help"}, {"0: help"}, false, true},
        {"level 1", true, 1, 1, {"--help"},
            {"0: --help", "System zur Stufe 1 Alarmierung bereit, Argumente: 'alarm'"}, false, true},
        {"level 4 pager mode", true, 4, 2, {"Brand?", "x"},
            {"0: Brand?", "System zur Stufe 4 Lst Alarmierung bereit, Argumente: Einsatzstichwort Einsatznachricht Einsatzort"},
            false, true},
        {"level 5", true, 5, 1, {"help"}, {"0: help"}, false, true},
        {"not authenticated help", false, 3, 1, {"help"}, {"0: help", notAuthed}, false, true},
        {"not authenticated alarm", false, 3, 1, {"F2", "Brand"}, {"0: F2", "1: Brand"}, false, false},
        {"mode 0 with arguments", true, 3, 0, {"F2", "help"}, {}, true, false},
        {"mode 3 without arguments", true, 3, 3, {}, {}, true, false},
        {"help is case-sensitive", false, 3, 2, {"HELP"}, {"0: HELP"}, false, false},
    };
    for (const ArgRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new Station for each row, so that settings and log entries of one run don't reach the
        // next.
        Station st;
        st.prepare(service(), row.level, kKey,
            {{QStringLiteral("authed"), row.authed ? QStringLiteral("true") : QStringLiteral("false")},
                {QStringLiteral("Kommandozeilenmodus"), QString::number(row.mode)}});
        service().clearRequests();

        const RunResult r = st.run(row.args);
        // Fatal, because exit status and output say nothing about a process that did not end.
        ASSERT_TRUE(r.finished);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(joined(ownLines(r)), joined(row.out));
        EXPECT_EQ(r.err.contains(QStringLiteral("Unbekannter Kommandozeilenmodus!")), row.unknownMode);
        const QString log = st.log();
        // This log entry marks the late settings: it must be present exactly when the run went
        // past the command line. The text has to match the program's own spelling.
        EXPECT_EQ(log.contains(QStringLiteral("Libary Paths: ")), !row.endsEarly);
        // Nothing was sent: only a run that reaches the hand-over asks for the version.
        for (const auto& req : service().requests())
            EXPECT_EQ(req.path, QStringLiteral("/api/version-tessaline"));
        expectNoKey(st, r);
    }
}

struct LevelRow {
    int level;
    QByteArray body;
};

TEST_F(CommandLine, StructuredAlarmPostsTheFormOfEachLevel)
{
    const QStringList args = {"F2 Brand", "Feuer im Keller", "Hauptstr12", "G1", "LF10", " 51.5 ", "7.4", "extra"};
    // Shows what happens to the arguments on the way: "Hauptstr12" is expanded to "Hauptstraße 12"
    // and sent as UTF-8 percent codes, blanks become plus signs, and " 51.5 " loses its outer
    // blanks. The eighth argument, "extra", is echoed but does not reach the form.
    const QByteArray full = "type=F2+Brand&text=Feuer+im+Keller&address=Hauptstra%C3%9Fe+12&ric=G1&vehicle=LF10"
                            "&lat=51.5&long=7.4&delay=0";
    // The level decides how much of the same arguments is sent: level 1 ignores them and sends the
    // fixed type "Tonruf!", level 2 sends the keyword alone, levels 3 and 4 send everything.
    const QList<LevelRow> rows = {
        {1, "type=Tonruf%21&delay=0"},
        {2, "type=F2+Brand&delay=0"},
        {3, full},
        {4, full},
    };
    for (const LevelRow& row : rows) {
        SCOPED_TRACE(row.level);
        Station st;
        st.prepare(service(), row.level, kKey);
        service().clearRequests();

        const RunResult r = st.run(args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        // Only the eight echo lines are compared; whatever the program prints after them is left
        // out.
        EXPECT_EQ(joined(ownLines(r).mid(0, 8)),
            joined({"0: F2 Brand", "1: Feuer im Keller", "2: Hauptstr12", "3: G1", "4: LF10", "5:  51.5 ", "6: 7.4",
                "7: extra"}));
        const auto reqs = service().requests();
        // Fatal, since at(0) must not be called on an empty list. The exact count also rules out a
        // second send or a version request.
        ASSERT_EQ(reqs.size(), 1);
        const ServiceRequest& req = reqs.at(0);
        EXPECT_EQ(req.method, QStringLiteral("POST"));
        EXPECT_EQ(req.path, QStringLiteral("/api/alarm"));
        EXPECT_EQ(req.queryItem(QStringLiteral("accesskey")).toStdString(), kKey.toStdString());
        EXPECT_EQ(req.body.toStdString(), row.body.toStdString());
        // The window is never reached: no version check, no late settings.
        EXPECT_FALSE(st.log().contains(QStringLiteral("Libary Paths: ")));
        EXPECT_TRUE(r.out.contains(QStringLiteral("Kein JLabel lbLastAlert. ereignis: ")));
        EXPECT_FALSE(st.log().contains(QStringLiteral("nicht zugestellt")));
        expectNoKey(st, r);
    }
}

TEST_F(CommandLine, TwoStructuredArgumentsAreKeywordAndMessage)
{
    Station st;
    st.prepare(service(), 3, kKey);
    service().clearRequests();
    const RunResult r = st.run({"F2", "Brand im Keller"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(joined(ownLines(r).mid(0, 2)), joined({"0: F2", "1: Brand im Keller"}));
    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 1);
    // With two arguments the address is still sent, though empty, while ric, vehicle, lat and long
    // are left out altogether.
    EXPECT_EQ(reqs.at(0).body.toStdString(), "type=F2&text=Brand+im+Keller&address=&delay=0");
}

TEST_F(CommandLine, PagerTextJoinsTheArgumentsWithoutBlank)
{
    Station st;
    st.prepare(service(), 2, kKey, {{QStringLiteral("Kommandozeilenmodus"), QStringLiteral("2")}});
    // Only the joined text "abcdef" matches the keyword entry; "abc def" would not.
    st.writeList<TypeCode>(QStringLiteral("t.tmp"),
        records<TypeCode>({TypeCode(QStringLiteral("abcdef"), QStringLiteral("Verkehrsunfall"), QString(), QString())}));
    service().clearRequests();

    const RunResult r = st.run({"abc", "def"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(joined(ownLines(r).mid(0, 2)), joined({"0: abc", "1: def"}));
    const auto reqs = service().requests();
    ASSERT_EQ(reqs.size(), 1);
    // The type is the name from the matching list entry, not the pager text itself, and at level 2
    // nothing else goes with it.
    EXPECT_EQ(reqs.at(0).body.toStdString(), "type=Verkehrsunfall&delay=0");
    expectNoKey(st, r);
}

TEST_F(CommandLine, FailedSendStillEndsWithStatusZero)
{
    Station st;
    st.prepare(service(), 3, kKey);
    service().clearRequests();
    // The list of individual replies is empty, so every try gets the refusal given as the second
    // argument.
    ASSERT_TRUE(service().setReplies({}, ServiceReply::text("{\"success\":false}")));

    // The retry pauses (1 s ... 1024 s) run ten thousand times faster here.
    QProcessEnvironment env;
    // Doubling from 1 s to 1024 s makes eleven pauses, 2047 s in all; at this factor they take
    // about 0.2 s.
    env.insert(QStringLiteral("TESSALINE_TIME_SCALE"), QStringLiteral("0.0001"));
    const RunResult r = st.run({"F2", "Brand"}, 60000, env);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);
    // The first try and one more after each of the eleven pauses.
    EXPECT_EQ(service().requests().size(), 12) << r.out.toStdString() << r.err.toStdString();
    const QString log = st.log();
    EXPECT_TRUE(log.contains(QStringLiteral("SEVERE net.velmor.TELVORIX: Alarm von der Kommandozeile konnte nicht zugestellt werden.")))
        << log.right(2000).toStdString();
    expectNoKey(st, r);
}

TEST_F(CommandLine, NoLevelToSendWithIsReportedAndEndsWithStatusZero)
{
    Station st;
    st.prepare(service(), 0, kKey);
    service().clearRequests();
    const RunResult r = st.run({"F2", "Brand"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // Level 0 has no form to send, so nothing goes out and nothing is retried, yet the log gets
    // the same entry as after a failed send.
    EXPECT_TRUE(service().requests().isEmpty());
    EXPECT_TRUE(st.log().contains(QStringLiteral("SEVERE net.velmor.TELVORIX: Alarm von der Kommandozeile konnte nicht zugestellt werden.")));
}

TEST_F(CommandLine, UnreachableServiceStillEndsWithStatusZero)
{
    Station st;
    // A port nobody listens on: every try fails to connect.
    st.prepare(service(), 4, kKey, {{QStringLiteral("serviceDomain"), QStringLiteral("localhost:1")}});
    QProcessEnvironment env;
    // A failed connection is retried with pauses as well, so the waits are shortened here too.
    env.insert(QStringLiteral("TESSALINE_TIME_SCALE"), QStringLiteral("0.0001"));
    const RunResult r = st.run({"F2", "Brand"}, 60000, env);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // The run is pointed away from the double, so there are no requests to count; the exit status
    // and this log entry carry the test.
    EXPECT_TRUE(st.log().contains(QStringLiteral("Alarm von der Kommandozeile konnte nicht zugestellt werden.")));
    expectNoKey(st, r);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
