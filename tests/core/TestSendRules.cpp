// What leaves the station: the form bodies by access level and transfer mode as the service
// double receives them, the street-name fix, cobraNull and the long-keyword rule.
#include "AlertTestKit.h"
#include "support/FakeSleeper.h"

using namespace AlertTestKit;

namespace {

// Fixture for what the evaluator sends. SetUp fetches the service double and swaps in a fake
// sleeper; sendAndCollect then runs one parser against that double and hands the received bodies
// to the test, which compares them as text.
class SendRules : public AlertTest {
protected:
    void SetUp() override
    {
        AlertTest::SetUp();
        m_service = &ServiceTest::ready();
        // A failed send shows as extra requests instead of half an hour of retries.
        Sleeper::install(std::make_shared<FakeSleeper>());
    }
    // Runs the evaluator to its end and returns the bodies the double received.
    QStringList sendAndCollect(AlertParser& parser, int expected)
    {
        parser.run();
        // A request is awaited only when one is expected. The check is EXPECT and not ASSERT
        // because ASSERT_* returns without a value and so does not compile in a method that
        // returns a list; a missing request shows up again as a shorter list.
        if (expected > 0) {
            EXPECT_TRUE(m_service->waitForRequests(expected, 10000));
        }
        const auto requests = m_service->requests();
        for (const auto& r : requests) {
            EXPECT_EQ(r.method, u("POST"));
            EXPECT_EQ(r.path, u("/api/alarm"));
            EXPECT_EQ(r.queryItem(u("accesskey")), accessKey);
            EXPECT_EQ(r.header(u("Content-Type")), u("application/x-www-form-urlencoded"));
        }
        // The loop and the return work on the local copy, so the double can be emptied here.
        // Without this, a second call in the same test would get the bodies of the first one as
        // well.
        m_service->clearRequests();
        return bodies(requests);
    }

    // Points at an object obtained by reference in SetUp; the fixture does not delete it.
    ServiceDouble* m_service = nullptr;
};

// Expected bodies for one pair of settings, once for the structured alarm and once for the pager
// text, because the two forms mark a withheld field differently.
struct BodyCase {
    int level;
    int transferMode;
    const char* structured; // body of the structured alarm
    const char* raw;        // body of the pager text
};

// Level 1 sends just the tone, level 2 the keyword, levels 3 and 4 the full form. Within the full
// form, mode 2 withholds the address, mode 3 the text and mode 4 both. A withheld field stays in
// the body: empty for the structured alarm (address=), one blank for the pager text (address=+).
// Modes 2 and 4 also drop the structured alarm's lat and long.
TEST_F(SendRules, BodiesByLevelAndTransferMode)
{
    const char* tone = "type=Tonruf%21&delay=0";
    const BodyCase cases[] = {
        {1, 1, tone, tone},
        {1, 4, tone, tone},
        {2, 1, "type=F2+Brand&delay=0", "type=Feuer+3&delay=0"},
        {2, 3, "type=F2+Brand&delay=0", "type=Feuer+3&delay=0"},
        {3, 1,
            "type=F2+Brand&text=Lager+brennt&address=Hauptstra%C3%9Fe+5&ric=G1&vehicle=LF&lat=52.1&long=7.2&delay=0",
            "type=Feuer+3&text=F3%3AHauptstr+5&address=Hauptstra%C3%9Fe+5&ric=G3&delay=0"},
        {4, 1,
            "type=F2+Brand&text=Lager+brennt&address=Hauptstra%C3%9Fe+5&ric=G1&vehicle=LF&lat=52.1&long=7.2&delay=0",
            "type=Feuer+3&text=F3%3AHauptstr+5&address=Hauptstra%C3%9Fe+5&ric=G3&delay=0"},
        {4, 2, "type=F2+Brand&text=Lager+brennt&address=&ric=G1&vehicle=LF&delay=0",
            "type=Feuer+3&text=F3%3AHauptstr+5&address=+&ric=G3&delay=0"},
        {3, 3, "type=F2+Brand&text=&address=Hauptstra%C3%9Fe+5&ric=G1&vehicle=LF&lat=52.1&long=7.2&delay=0",
            "type=Feuer+3&text=+&address=Hauptstra%C3%9Fe+5&ric=G3&delay=0"},
        {4, 4, "type=F2+Brand&text=&address=&ric=G1&vehicle=LF&delay=0",
            "type=Feuer+3&text=+&address=+&ric=G3&delay=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " transferMode " << c.transferMode);
        // The reset comes before the settings, so it cannot undo what the case sets up.
        resetEvaluation();
        Sleeper::install(std::make_shared<FakeSleeper>());
        Core::level.set(c.level);
        Core::transferMode.set(c.transferMode);
        Core::dmeMODE.set(Core::DME_BERLIN);
        // The code F3: gives the pager text its keyword Feuer 3 and its ric G3. What follows the
        // code becomes the address: F3:Hauptstr 5 yields Hauptstraße 5, sent as
        // Hauptstra%C3%9Fe+5, while the text field keeps the whole pager text.
        Core::alertCodes.replace({type("F3:", "Feuer 3", "G3")});

        AlertParser structured(true, u("F2 Brand"), u("Lager brennt"), u("Hauptstr 5"), u("G1"), u("LF"), u("52.1"),
            u("7.2"));
        // Comparing with a list of one entry also fails when the same alarm is sent twice.
        EXPECT_EQ(sendAndCollect(structured, 1), QStringList{u(c.structured)});

        AlertParser raw(u("F3:Hauptstr 5"));
        EXPECT_EQ(sendAndCollect(raw, 1), QStringList{u(c.raw)});
    }
    EXPECT_FALSE(log().anyContains(accessKey));
}

TEST_F(SendRules, PriorityAndDoneLines)
{
    Core::level.set(4);
    // The empty ric and vehicle and the null coordinates must leave no field in the body.
    AlertParser structured(true, u("F2"), u("M"), u("A"), u(""), u(""), QString(), QString());
    EXPECT_EQ(sendAndCollect(structured, 1), QStringList{u("type=F2&text=M&address=A&delay=0")});
    EXPECT_TRUE(log().has(Level::Fine, u("AlarmRepeater started: 0")));
    EXPECT_TRUE(log().has(Level::Fine, u("ALERT E send - type: F2 msg: M adress: A")));

    Core::dmeMODE.set(Core::DME_BERLIN);
    Core::alertCodes.replace({type("F3:", "Feuer 3")});
    AlertParser raw(u("F3:Weg 1"));
    EXPECT_EQ(sendAndCollect(raw, 1), QStringList{u("type=Feuer+3&text=F3%3AWeg+1&address=Weg+1&delay=0")});
    EXPECT_TRUE(log().has(Level::Fine, u("ALERT sending - type: Feuer 3 adress: Weg 1 fulltext: F3:Weg 1")));
    // One send that went through: the repeater never started.
    EXPECT_FALSE(log().has(Level::Fine, u("AlarmRepeater started: 1")));
}

TEST_F(SendRules, NoSendOutsideLevelsOneToFour)
{
    QStringList events;
    // The hook writes to a local list by reference, so it has to be cleared before this test
    // returns.
    UiHooks::ereignis.set([&](const QString& t) { events << t; });
    // The direct neighbours of the sending range 1 to 4.
    for (int level : {0, 5}) {
        Core::level.set(level);
        AlertParser structured(true, u("F2"), u("M"), u("A"), u(""), u(""), QString(), QString());
        AlertParser raw(u("F3 Brand"));
        EXPECT_TRUE(sendAndCollect(structured, 0).isEmpty());
        EXPECT_TRUE(sendAndCollect(raw, 0).isEmpty());
    }
    UiHooks::ereignis.clear();
    // The repeater (structured alarms) tells the user; the pager-text tail only logs.
    const QString sp = u("SP: ACHTUNG! Ein Alarm sollte ausgelöst werden, aber das Auth Level reichte nicht aus...");
    // Two levels with one structured alarm each make two events; the two pager texts add none.
    EXPECT_EQ(events, QStringList({sp, sp}));
    EXPECT_EQ(log().messages(Level::Warning).count(sp), 2);
    // mid(4) cuts off "SP: ". The count compares whole entries, so the two prefixed lines above
    // are not counted again here.
    EXPECT_EQ(log().messages(Level::Warning).count(sp.mid(4)), 2);
}

TEST_F(SendRules, TransferModeTwoKeepsTheFormatsCoordinates)
{
    // The coordinates of a pager text come from its dispatch-centre format.
    Core::level.set(4);
    Core::transferMode.set(2);
    Core::dmeMODE.set(10);
    AlertParser p(u("F2:Weg 1:Brand;N52.1 E7.2"));
    const QStringList sent = sendAndCollect(p, 1);
    // ASSERT, because sent[0] below needs an entry.
    ASSERT_EQ(sent.size(), 1);
    // The ampersands on both sides pin the value to exactly one blank: mode 2 withholds the
    // address Weg 1 but, unlike for a structured alarm, not the coordinates.
    EXPECT_TRUE(sent[0].contains(u("&address=+&"))) << sent[0].toStdString();
    EXPECT_TRUE(sent[0].endsWith(u("&lat=52.1&long=7.2&delay=0"))) << sent[0].toStdString();
}

// The ending is written out and set apart from the number, so Hauptstr.12 becomes Hauptstraße 12.
// Capitals as in HAUPTSTR12 and a bare "tr" stay as they are. The address is read from the plan
// that evaluate() returns, not from a request.
TEST_F(SendRules, StreetNameFixTable)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Hauptstraße12", "Hauptstraße 12"},
        {"Hauptstr12", "Hauptstraße 12"},
        {"Hauptstr.12", "Hauptstraße 12"},
        {"Hauptstr 12", "Hauptstraße 12"},
        {"Hauptstraße 12", "Hauptstraße 12"},
        {"Am Markt 5", "Am Markt 5"},
        {"Str 5", "Straße 5"},
        {"tr5 Weg", "tr5 Weg"},
        {"HAUPTSTR12", "HAUPTSTR12"},
        {"", ""},
    };
    Core::level.set(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        AlertParser p(true, u("F"), u(""), u(c.in), u(""), u(""), QString(), QString());
        EXPECT_EQ(p.evaluate().adress, u(c.out));
    }
    // The pager-text tail fixes its address the same way.
    Core::dmeMODE.set(Core::DME_BERLIN);
    Core::alertCodes.replace({type("F3:", "Feuer 3")});
    EXPECT_EQ(AlertParser(u("F3:Hauptstr.12")).evaluate().adress, u("Hauptstraße 12"));
    Core::level.set(2);
    // Below the full form the plan holds this placeholder instead of an address; the level 2
    // bodies above have no address field.
    EXPECT_EQ(AlertParser(u("F3:Hauptstr.12")).evaluate().adress, u("keine Addresse."));
}

// With cobraNull on, zeros are cut and a blank is appended: Weg 0012.000 becomes "Weg 12 ", and
// Weg 100 becomes "Weg 10 ". The blank is added to a withheld address too, which is why mode 2
// gives two blanks with the setting on and one with it off.
TEST_F(SendRules, CobraNullTable)
{
    const struct {
        bool cobra;
        int transferMode;
        const char* text;
        const char* adress;
    } cases[] = {
        {true, 1, "F3:Weg 0012.000", "Weg 12 "},
        {true, 1, "F3:Weg 12.000", "Weg 12.0 "},
        {true, 1, "F3:Weg 100", "Weg 10 "},
        {true, 1, "F3:Weg 0", "Weg 0 "},
        {true, 2, "F3:Weg 0012.000", "  "},
        {false, 1, "F3:Weg 0012.000", "Weg 0012.000"},
        {false, 2, "F3:Weg 0012.000", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " cobraNull " << c.cobra << " transferMode " << c.transferMode);
        resetEvaluation();
        Core::level.set(4);
        Core::dmeMODE.set(Core::DME_BERLIN);
        Core::alertCodes.replace({type("F3:", "Feuer 3")});
        Core::cobraNull.set(c.cobra);
        Core::transferMode.set(c.transferMode);
        EXPECT_EQ(AlertParser(u(c.text)).evaluate().adress, u(c.adress));
    }
    // The trailing blank reaches the service.
    resetEvaluation();
    Sleeper::install(std::make_shared<FakeSleeper>());
    Core::level.set(4);
    Core::dmeMODE.set(Core::DME_BERLIN);
    Core::alertCodes.replace({type("F3:", "Feuer 3")});
    Core::cobraNull.set(true);
    AlertParser p(u("F3:Weg 0012.000"));
    // Only the address is changed; the text field still carries 0012.000.
    EXPECT_EQ(sendAndCollect(p, 1), QStringList{u("type=Feuer+3&text=F3%3AWeg+0012.000&address=Weg+12+&delay=0")});
}

// The limit is 30 UTF-16 units. A keyword of 31 is put in front of the message with the separator
// between them, and the type keeps it in full. With an empty message the keyword stands alone,
// without a separator.
TEST_F(SendRules, LongKeywordGoesInFrontOfTheMessage)
{
    const QString k30 = u("Brand mit Menschenleben in Gef");
    const QString k31 = k30 + u("!");
    const QString k31units = u("Brand mit Menschenleben in Ge\U0001F525"); // 30 characters, 31 UTF-16 units
    ASSERT_EQ(k30.size(), 30);
    ASSERT_EQ(k31units.size(), 31);
    Core::level.set(4);
    const struct {
        QString keyword;
        const char* msg;
        QString out;
    } cases[] = {
        {k30, "Lager", u("Lager")},
        {k31, "Lager", k31 + u("<br>Lager")},
        {k31units, "Lager", k31units + u("<br>Lager")},
        {k31, "", k31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        AlertParser p(true, c.keyword, u(c.msg), u(""), u(""), u(""), QString(), QString());
        const SendPlan plan = p.evaluate();
        EXPECT_EQ(plan.type, c.keyword);
        EXPECT_EQ(plan.msg, c.out);
    }

    // Pager text: the rule works on the cut message, with the list keyword.
    Core::dmeMODE.set(7);
    Core::msgSep.set(u(" | "));
    Core::alertCodes.replace({std::make_shared<const TypeCode>(u("F3"), k31, u(""), u("")),
        std::make_shared<const TypeCode>(u("F9"), k30, u(""), u(""))});
    // The code is replaced by the separator while the blanks around it stay: "Lager " + " | " + "
    // Weg 1". The 31-unit keyword then goes in front with one more separator; the 30-unit keyword
    // of F9 does not.
    EXPECT_EQ(AlertParser(u("Lager F3 Weg 1")).evaluate().msg, k31 + u(" | Lager  |  Weg 1"));
    EXPECT_EQ(AlertParser(u("Lager F9 Weg 1")).evaluate().msg, u("Lager  |  Weg 1"));

    // And the service gets the keyword in full as well as in front of the text.
    Core::msgSep.set(u("<br>"));
    AlertParser p(true, k31, u("Lager"), u(""), u(""), u(""), QString(), QString());
    const QString encoded = u("Brand+mit+Menschenleben+in+Gef%21");
    EXPECT_EQ(sendAndCollect(p, 1),
        QStringList{u("type=") + encoded + u("&text=") + encoded + u("%3Cbr%3ELager&address=&delay=0")});
}

} // namespace

// InitGoogleTest has to run first, since it takes the test flags out of argv.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
