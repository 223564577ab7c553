// The retry schedule: twelve tries with doubling pauses, the pager text's first send and 2 s
// fall-back, the level read at each try, interruption, and the whole chain end to end against
// the service double with a time-scaled sleeper.
#include "AlertTestKit.h"
#include "support/FakeSleeper.h"

#include <functional>

using namespace AlertTestKit;
using std::chrono::milliseconds;

namespace {

// The 34 minutes are the sum of the eleven pauses: 1 + 2 + 4 + ... + 1024 s = 2047 s, a little
// over 34 min.
const QString finalWarning =
    u("ACHTUNG! Alarm konnte auch im 12. Versuch nach über 34 min nicht zugestellt werden.");

// A fake sleeper that lets a test act during the n-th pause (counted from 1).
class ActingSleeper : public FakeSleeper {
public:
    explicit ActingSleeper(std::function<void(int)> act) : m_act(std::move(act)) {}
    bool sleep(Millis duration, const StopSignal& stop) override
    {
        // The action runs on the sleeping thread before the pause is handed on, so a setting
        // changed in it is in place for the try that follows. Counting up first makes the first
        // pause number 1.
        m_act(++m_count);
        // The base class still records the pause and decides whether it was interrupted.
        return FakeSleeper::sleep(duration, stop);
    }

private:
    std::function<void(int)> m_act;
    int m_count = 0;
};

// doubling(1000, 11) gives 1000, 2000, ... 1024000 ms. The loop doubles once more after the last
// entry, so with a start of 1000 an int holds out up to a count of 21.
QList<milliseconds> doubling(int firstMs, int count)
{
    QList<milliseconds> out;
    for (int i = 0, ms = firstMs; i < count; ++i, ms *= 2)
        out << milliseconds(ms);
    return out;
}

// Copies the recorded pauses into the same list type that doubling() returns, so that the two can
// be compared directly.
QList<milliseconds> pausesOf(const FakeSleeper& s)
{
    QList<milliseconds> out;
    for (auto p : s.pauses())
        out << p;
    return out;
}

class Repeater : public AlertTest {
protected:
    // A new sleeper for each test means its list of pauses starts empty. Level 4 lets the whole
    // alarm through, with text, address and group; the lower levels used further down send less.
    // The one alert code turns the pager text's "F3:" into the type "Feuer 3".
    void SetUp() override
    {
        AlertTest::SetUp();
        m_service = &ServiceTest::ready();
        m_fake = std::make_shared<FakeSleeper>();
        Sleeper::install(m_fake);
        Core::level.set(4);
        Core::dmeMODE.set(Core::DME_BERLIN);
        Core::alertCodes.replace({type("F3:", "Feuer 3")});
    }
    // No queued replies and "false" as the standing one, so every request is refused, however many
    // come.
    void refuseAll() { m_service->setReplies({}, ServiceReply::text("false")); }
    QList<ServiceRequest> requests(int expected)
    {
        // Waits for the expected number but returns everything that came, so a request too many
        // shows up in the callers' comparisons.
        EXPECT_TRUE(m_service->waitForRequests(expected, 10000));
        return m_service->requests();
    }
    static AlertParser* structured()
    {
        // The caller owns the parser. The empty vehicle and the null coordinates leave no field in
        // the request, which is why the expected bodies go straight from ric to delay.
        return new AlertParser(true, u("F2"), u("Lager"), u("Weg 1"), u("G1"), u(""), QString(), QString());
    }

    ServiceDouble* m_service = nullptr;
    // Shared with the installed sleeper, so a test can read the pauses after the run.
    std::shared_ptr<FakeSleeper> m_fake;
};

TEST_F(Repeater, StructuredAlarmTriesTwelveTimesThenGivesUp)
{
    refuseAll();
    std::unique_ptr<AlertParser> p(structured());
    // Runs on the test's own thread; with real pauses this one call would take over half an hour.
    p->run();
    EXPECT_FALSE(p->delivered());
    const auto sent = requests(12);
    ASSERT_EQ(sent.size(), 12);
    // After the first try the delay is twice the attempt number less one: attempts 2, 4, 8 ...
    // 2048 report 3, 7, 15 ... 4095. Attempt 0 reports 0 and is followed by attempt 2, so 1
    // doesn't occur here.
    EXPECT_EQ(delays(sent), QList<int>({0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095}));
    // Twelve tries have eleven pauses between them; after the last refusal the chain ends without
    // another.
    EXPECT_EQ(pausesOf(*m_fake), doubling(1000, 11));
    for (const auto& r : sent)
        EXPECT_TRUE(r.body.startsWith("type=F2&text=Lager&address=Weg+1&ric=G1&delay=")) << r.body.toStdString();

    const QStringList warnings = log().messages(Level::Warning);
    // The twelfth failure is told by the final warning instead, hence eleven of these.
    EXPECT_EQ(warnings.count(u("Alarmauslösung fehlgeschlagen,... schlafe... True not found")), 11);
    EXPECT_EQ(warnings.count(finalWarning), 1);
    EXPECT_EQ(warnings.constLast(), finalWarning);
    QStringList attempts;
    for (const QString& m : log().messages(Level::Fine)) {
        // The prefix is 23 characters long with its closing blank, so mid(23) leaves just the
        // attempt number.
        if (m.startsWith(u("AlarmRepeater started: ")))
            attempts << m.mid(23);
    }
    EXPECT_EQ(attempts, QStringList({u("0"), u("2"), u("4"), u("8"), u("16"), u("32"), u("64"), u("128"),
                            u("256"), u("512"), u("1024"), u("2048")}));
    EXPECT_FALSE(log().anyContains(accessKey));
}

TEST_F(Repeater, PagerTextSendsOnceThenFallsBackToTheRepeater)
{
    refuseAll();
    AlertParser(u("F3:Weg 1")).run();
    const auto sent = requests(13);
    // One first send and then the repeater's full twelve tries. The repeater starts at attempt 1,
    // which reports delay 1, and continues with 2, 4, 8 as for the structured alarm.
    ASSERT_EQ(sent.size(), 13);
    EXPECT_EQ(delays(sent), QList<int>({0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095}));
    // The 2 s belong to the fall-back after the first send; the repeater's own pauses begin at one
    // second again.
    EXPECT_EQ(pausesOf(*m_fake), QList<milliseconds>{milliseconds(2000)} + doubling(1000, 11));
    for (const auto& r : sent)
        EXPECT_TRUE(r.body.startsWith("type=Feuer+3&text=F3%3AWeg+1&address=Weg+1&delay=")) << r.body.toStdString();
    // The first send words its failure without "schlafe...", which tells it from the repeater's
    // warnings.
    EXPECT_TRUE(log().has(Level::Warning, u("Alarmauslösung fehlgeschlagen,... True not found")));
    EXPECT_TRUE(log().has(Level::Fine, u("AlarmRepeater started: 1")));
    EXPECT_EQ(log().messages(Level::Warning).count(finalWarning), 1);
}

TEST_F(Repeater, PagerTextSecondTryGoesThrough)
{
    // Only one refusal is queued, so the second request is accepted.
    m_service->setReplies({ServiceReply::text("false")});
    AlertParser parser(u("F3:Weg 1"));
    parser.run();
    EXPECT_TRUE(parser.delivered());
    const auto sent = requests(2);
    EXPECT_EQ(delays(sent), QList<int>({0, 1}));
    // The repeater's first try went through, so none of its own pauses follows the 2 s.
    EXPECT_EQ(pausesOf(*m_fake), QList<milliseconds>{milliseconds(2000)});
    // The first send's success line belongs to a first try that went through only.
    EXPECT_FALSE(log().anyContains(u("ALERT sending - type:")));
    EXPECT_FALSE(log().anyContains(finalWarning));
}

TEST_F(Repeater, ToneAlarmAtLevelOne)
{
    Core::level.set(1);
    m_service->setReplies({ServiceReply::text("false"), ServiceReply::text("false")});
    AlertParser(u("F3:Weg 1")).run();
    // At level 1 the request carries only the tone alarm's type and the delay, with nothing of the
    // pager text. The delays come from the first send (0) and the repeater's attempts 1 and 2 (1
    // and 3).
    EXPECT_EQ(bodies(requests(3)),
        QStringList({u("type=Tonruf%21&delay=0"), u("type=Tonruf%21&delay=1"), u("type=Tonruf%21&delay=3")}));
}

TEST_F(Repeater, InterruptedPauseEndsTheChain)
{
    // An interruption in pause n leaves exactly n sends. For a pager text pause 1 is the 2 s
    // fall-back, which logs a line of its own; pause 3 is already the repeater's second.
    const struct {
        bool structured;
        int interruptAt; // pause number
        int sends;
        const char* line;
    } cases[] = {
        {true, 1, 1, "e31 sleep interrupted"},
        {true, 4, 4, "e31 sleep interrupted"},
        {true, 11, 11, "e31 sleep interrupted"},
        {false, 1, 1, "e21 IE sleep interrupted"},
        {false, 3, 3, "e31 sleep interrupted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.structured ? "structured" : "pager text") << ", pause "
                                        << c.interruptAt);
        // Requests, log and sleeper are all renewed for each case, since the counts below would
        // otherwise include the cases before.
        m_service->clearRequests();
        refuseAll();
        log().clear();
        m_fake = std::make_shared<FakeSleeper>();
        m_fake->interruptAt(c.interruptAt);
        Sleeper::install(m_fake);

        std::unique_ptr<AlertParser> p(c.structured ? structured() : new AlertParser(u("F3:Weg 1")));
        p->run();
        EXPECT_EQ(m_service->requests().size(), c.sends);
        // The interrupted pause is recorded too, so it is the last in the list.
        EXPECT_EQ(m_fake->pauses().size(), std::size_t(c.interruptAt));
        const QStringList severe = log().messages(Level::Severe);
        // Counted over both lines: an interrupted fall-back pause must end the alarm there and not
        // go on into the repeater.
        EXPECT_EQ(severe.count(u("e21 IE sleep interrupted")) + severe.count(u("e31 sleep interrupted")), 1);
        ASSERT_FALSE(severe.isEmpty());
        EXPECT_EQ(severe.constLast(), u(c.line));
        EXPECT_FALSE(log().anyContains(finalWarning));
    }
}

TEST_F(Repeater, FailureTextsNeverCarryTheAccessKey)
{
    // A key pasted into the wrong field ends up in the sender's failure text.
    Core::devMode.set(accessKey);
    SentAlert::forgetEndpoint();
    std::unique_ptr<AlertParser> p(structured());
    p->run();
    AlertParser(u("F3:Weg 1")).run();
    SentAlert::forgetEndpoint();
    // These sends fail before they reach the service, yet both alarms go through their whole
    // schedule and each ends with the final warning.
    EXPECT_TRUE(m_service->requests().isEmpty());
    const QStringList warnings = log().messages(Level::Warning);
    EXPECT_EQ(warnings.count(finalWarning), 2);
    int failures = 0;
    for (const QString& w : warnings) {
        EXPECT_FALSE(w.contains(accessKey)) << w.toStdString();
        failures += w.startsWith(u("Alarmauslösung fehlgeschlagen,... ")) ? 1 : 0;
    }
    // The structured alarm warns 11 times before its final line. The pager text does so 12 times,
    // once for the first send and 11 times in the repeater. The prefix looked for is common to
    // both wordings.
    EXPECT_EQ(failures, 11 + 12);
}

TEST_F(Repeater, RaisedStopEndsARealPauseAtOnce)
{
    Sleeper::install(nullptr); // the real one: the first pause is a full second
    refuseAll();
    auto parser = std::unique_ptr<AlertParser>(structured());
    // start() takes over the parser and runs it on another thread; the returned signal is the
    // test's only hold on it.
    StopSignal stop = AlertParser::start(std::move(parser));
    ASSERT_TRUE(m_service->waitForRequests(1, 10000));
    // The request has arrived, but the chain may not have begun its pause yet. The test therefore
    // also relies on a signal raised beforehand ending the pause that follows.
    stop.raise();
    EXPECT_TRUE(log().waitFor(Level::Severe, u("e31 sleep interrupted"), 10000));
    EXPECT_EQ(m_service->requests().size(), 1);
}

TEST_F(Repeater, ConcurrentAlarmsWhileTheListsChange)
{
    constexpr int alarms = 8;
    // The returned stop signals are dropped at once, and the alarms must still run to their end.
    for (int i = 0; i < alarms; ++i)
        AlertParser::start(std::make_unique<AlertParser>(u("F3:Weg ") + QString::number(i)));
    // The window publishes new lists and settings meanwhile; each evaluator keeps its snapshot.
    for (int round = 0; round < 200; ++round) {
        // The name alternates, so an alarm may rightly carry either one, depending on the list it
        // picked up.
        Core::alertCodes.replace({type("F3:", round % 2 ? "Feuer 3" : "Brand 3")});
        Core::gruppeCodes.replace({bin("Weg", "G-Weg")});
        Core::useCity.set(round % 2 == 0);
    }
    const auto sent = requests(alarms);
    ASSERT_EQ(sent.size(), alarms);
    for (const auto& r : sent) {
        // Only the beginning and end of the body are fixed; what stands between may depend on the
        // group list and the city setting of the moment. The closing delay of 0 shows that each
        // alarm went through on its first try.
        const QString body = QString::fromUtf8(r.body);
        EXPECT_TRUE(body.startsWith(u("type=Feuer+3&")) || body.startsWith(u("type=Brand+3&"))) << body.toStdString();
        EXPECT_TRUE(body.endsWith(u("&delay=0"))) << body.toStdString();
    }
    // Each evaluator's last step, so no thread outlives the test.
    EXPECT_TRUE(log().waitForCount(u("ALERT sending - type: "), alarms, 10000));
}

TEST_F(Repeater, LevelIsReadAfreshAtEachTry)
{
    // Each change comes during a pause, so the first try still runs at level 4, the second at 2,
    // the third at 1 and the fourth at 0.
    auto acting = std::make_shared<ActingSleeper>([](int pause) {
        if (pause == 1)
            Core::level.set(2);
        if (pause == 2)
            Core::level.set(1);
        if (pause == 3)
            Core::level.set(0);
    });
    Sleeper::install(acting);
    QStringList events;
    // The hook writes to a local list and must be cleared before that list goes out of scope.
    UiHooks::ereignis.set([&](const QString& t) { events << t; });
    refuseAll();
    std::unique_ptr<AlertParser> p(structured());
    p->run();
    UiHooks::ereignis.clear();
    // The body shrinks with the level: everything at 4, the type alone at 2, the tone alarm at 1.
    // The delays 3 and 7 go on counting as if nothing had changed.
    EXPECT_EQ(bodies(requests(3)), QStringList({u("type=F2&text=Lager&address=Weg+1&ric=G1&delay=0"),
                                       u("type=F2&delay=3"), u("type=Tonruf%21&delay=7")}));
    EXPECT_EQ(events.count(
                  u("SP: ACHTUNG! Ein Alarm sollte ausgelöst werden, aber das Auth Level reichte nicht aus...")),
        1);
    // The try at level 0 sends nothing, reports the event once and ends the chain, so no fourth
    // pause follows.
    EXPECT_EQ(acting->pauses().size(), 3u);
}

TEST_F(Repeater, DirectCallsFromOtherSources)
{
    // The binary relay and the XML alarm call the repeater with attempt 1.
    m_service->setReplies({ServiceReply::text("false")});
    AlertParser::alarmRepeater(u("B-Tonruf!"), u(""), u(""), u(""), u(""), u(""), u(""), 1, false);
    // Text and address appear even when empty, while empty group, vehicle and coordinates are left
    // out.
    EXPECT_EQ(bodies(requests(2)),
        QStringList({u("type=B-Tonruf%21&text=&address=&delay=1"), u("type=B-Tonruf%21&text=&address=&delay=3")}));
    EXPECT_EQ(pausesOf(*m_fake), QList<milliseconds>{milliseconds(1000)});

    // Attempt 0 or below sends delay 0 and still doubles from one second.
    m_service->clearRequests();
    m_service->setReplies({ServiceReply::text("false")});
    // A negative attempt is treated like 0: the delay is 0, not the -7 the formula would give, and
    // the next try is attempt 2 with delay 3. The last argument adds the priority field, which is
    // absent when false.
    AlertParser::alarmRepeater(u("X"), u(""), u(""), u(""), u(""), QString(), QString(), -3, true);
    EXPECT_EQ(bodies(requests(2)),
        QStringList({u("type=X&text=&address=&priority=true&delay=0"), u("type=X&text=&address=&priority=true&delay=3")}));
}

// The whole chain in real time, scaled down a hundredfold, against a service that refuses in
// three different ways before it takes the alarm.
TEST_F(Repeater, EndToEndRefusedThreeTimesThenAccepted)
{
    // Pauses of 1, 2 and 4 s become 10, 20 and 40 ms.
    constexpr double scale = 0.01;
    Sleeper::install(std::make_shared<SteadySleeper>(scale));
    // A wrong answer, an HTTP error and a dropped connection must all count as failed tries; with
    // the queue used up, the fourth request is accepted.
    m_service->setReplies({ServiceReply::text("false"), ServiceReply::httpError(500), ServiceReply::drop()});

    // Chosen to be changed on the way: "Hauptstr" is sent as "Hauptstraße", and the latitude loses
    // its leading blank.
    AlertParser structured(true, u("F2 Brand"), u("Lager"), u("Hauptstr 5"), u("G1"), u("LF"), u(" 52.1"), u("7.2"));
    structured.run();
    const auto sent = requests(4);
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(delays(sent), QList<int>({0, 3, 7, 15}));
    const QString common =
        u("type=F2+Brand&text=Lager&address=Hauptstra%C3%9Fe+5&ric=G1&vehicle=LF&lat=52.1&long=7.2&delay=");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QString::fromUtf8(sent[i].body), common + QString::number(delays(sent)[i]));
    // Each try waits at least its pause after the one before (1 s, 2 s, 4 s, scaled).
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(sent[i].timeMs - sent[i - 1].timeMs, qint64(1000 * scale * (1 << (i - 1))) - 1) << i;
    // Only the "false" answer gives this text; the HTTP error and the dropped connection fail with
    // other words.
    EXPECT_EQ(log().messages(Level::Warning).count(u("Alarmauslösung fehlgeschlagen,... schlafe... True not found")),
        1);
    EXPECT_TRUE(log().has(Level::Fine,
        u("ALERT E send - type: F2 Brand msg: Lager adress: Hauptstraße 5")));
    EXPECT_FALSE(log().anyContains(accessKey));

    // A pager text: the first send, two seconds (scaled), then the repeater from attempt 1.
    m_service->clearRequests();
    m_service->setReplies({ServiceReply::httpError(503)});
    AlertParser(u("F3:Weg 1")).run();
    const auto raw = requests(2);
    EXPECT_EQ(delays(raw), QList<int>({0, 1}));
    // 2000 * 0.01 is 20 ms, less 1 ms because the times are whole milliseconds. Only a lower bound
    // is checked, as a busy machine may take longer.
    EXPECT_GE(raw[1].timeMs - raw[0].timeMs, qint64(2000 * scale) - 1);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
