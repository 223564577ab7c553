// The evaluator's two paths up to what it hands to the sender: the structured values of a mail
// layout, and pager texts against the code lists. Sending itself is covered against the
// service double in TestSendRules and TestRepeater.
#include "AlertTestKit.h"

#include <functional>

using namespace AlertTestKit;

namespace {

// The texts of a SendPlan that differ from row to row. Route, attempt and priority are the same
// for a whole table, so the loops check them instead.
struct Expect {
    const char* type;
    const char* msg;
    const char* adress;
    const char* gruppe;
    const char* fhzg;
};

// EXPECT rather than ASSERT lets one run show every field that differs. A null QString equals an
// empty one, so "" here accepts both; tests that care about the difference call isNull().
void expectPlan(const SendPlan& plan, const Expect& e)
{
    EXPECT_EQ(plan.type, u(e.type));
    EXPECT_EQ(plan.msg, u(e.msg));
    EXPECT_EQ(plan.adress, u(e.adress));
    EXPECT_EQ(plan.gruppe, u(e.gruppe));
    EXPECT_EQ(plan.fhzg, u(e.fhzg));
}

class StructuredPath : public AlertTest {
protected:
    void SetUp() override
    {
        // The base class goes first, so the level and transfer mode set below are the ones that
        // stand when the test begins.
        AlertTest::SetUp();
        Core::level.set(4);
        Core::transferMode.set(1);
    }
};

// One row: setup() changes the settings and lists, the m fields go into the parser's constructor
// in that order, and out is the expected plan. std::function is needed because some setups capture
// other lambdas and build on them.
struct StructuredCase {
    const char* name;
    std::function<void()> setup;
    const char* mType;
    const char* mMsg;
    const char* mAdress;
    const char* mGruppe;
    const char* mFhzg;
    Expect out;
};

TEST_F(StructuredPath, KeywordAddressAndListTable)
{
    const auto f2 = [] { Core::alertCodes.replace({type("F2", "Feuer 2", "G-F2", "LF")}); };
    // Both entries are partial ones, and the second works on what the first left: "Hauptstr. 5"
    // becomes "Hauptstraße 5" and then "Hauptstraße 5a".
    const auto streets = [] {
        Core::useAdress.set(true);
        Core::adressCodes.replace({adr("Hauptstr.", "Hauptstraße", false), adr("5", "5a", false)});
    };
    // The first two rows show how lists are joined: with "G0" given, the entry's groups are
    // appended as "G0,G-F2", while an empty field gets "G-F2" without a leading comma. The code
    // only has to occur in the keyword field, so "F2 Brand" is replaced as a whole by "Feuer 2".
    const StructuredCase cases[] = {
        {"list keyword, its groups and vehicles added", f2, "F2 Brand", "Lager", "Am Markt 1", "G0", "HLF",
            {"Feuer 2", "Lager", "Am Markt 1", "G0,G-F2", "HLF,LF"}},
        {"list keyword into empty fields", f2, "F2 Brand", "", "", "", "", {"Feuer 2", "", "", "G-F2", "LF"}},
        {"TextAndType", [&] { f2(); Core::textAndType.set(true); }, "F2 Brand", "", "", "", "",
            {"Feuer 2 F2", "", "", "G-F2", "LF"}},
        {"no entry matches: keyword unchanged", f2, "B7 Sonstiges", "", "", "", "", {"B7 Sonstiges", "", "", "", ""}},
        {"empty keyword stays empty", f2, "", "", "", "", "", {"", "", "", "", ""}},
        {"first of two matching entries",
            [] { Core::alertCodes.replace({type("F", "Feuer"), type("F2", "Feuer 2")}); }, "F2", "", "", "", "",
            {"Feuer", "", "", "", ""}},
        {"entry with empty code skipped",
            [] { Core::alertCodes.replace({type("", "Leer", "GL", "FL"), type("F2", "Feuer 2")}); }, "F2", "", "",
            "", "", {"Feuer 2", "", "", "", ""}},
        {"non-total address entries apply in order", streets, "X", "", "Hauptstr. 5", "", "",
            {"X", "", "Hauptstraße 5a", "", ""}},
        {"total entry replaces the whole address and stops",
            [] {
                Core::useAdress.set(true);
                // A partial replacement of "Haupt" would give "Zentralestr. 5"; the total flag
                // drops the rest of the address as well.
                Core::adressCodes.replace({adr("Haupt", "Zentrale", true), adr("5", "5a", false)});
            },
            "X", "", "Hauptstr. 5", "", "", {"X", "", "Zentrale", "", ""}},
        {"concatAdr moves the replacement to the end",
            [] {
                Core::useAdress.set(true);
                Core::concatAdress.set(true);
                // Taking "Hauptstr." out of "Hauptstr. 5" leaves " 5", and the replacement follows
                // after a blank. The leading blank is not trimmed, hence " 5 Hauptstraße".
                Core::adressCodes.replace({adr("Hauptstr.", "Hauptstraße", false)});
            },
            "X", "", "Hauptstr. 5", "", "", {"X", "", " 5 Hauptstraße", "", ""}},
        {"address list not used at level 2", [&] { streets(); Core::level.set(2); }, "X", "", "Hauptstr. 5", "",
            "", {"X", "", "Hauptstr. 5", "", ""}},
        {"city in front with the address list", [] { Core::useAdress.set(true); Core::useCity.set(true); }, "X",
            "", "Am Markt 5", "", "", {"X", "", "Musterstadt Am Markt 5", "", ""}},
        {"no city without the address list", [] { Core::useCity.set(true); }, "X", "", "Am Markt 5", "", "",
            {"X", "", "Am Markt 5", "", ""}},
        {"message search: groups given, vehicles still searched",
            [] {
                // "Brand" would also match the group list, so the unchanged "G0" proves that given
                // groups stop the search. The vehicle field is empty, so both hits are collected
                // in list order.
                Core::suchModus.set(Core::SM_MSG);
                Core::gruppeCodes.replace({bin("Brand", "G-Brand")});
                Core::fahrzeugCodes.replace({bin("Brand", "F-Brand"), bin("Lager", "F-Lager")});
            },
            "X", "Brand im Lager", "", "G0", "", {"X", "Brand im Lager", "", "G0", "F-Brand,F-Lager"}},
        {"whole-text search mode searches nothing here",
            [] {
                // "Brand" matches both lists, so the empty result comes from the search mode and
                // not from a missing match.
                Core::suchModus.set(Core::SM_ALLOVER);
                Core::gruppeCodes.replace({bin("Brand", "G-Brand")});
                Core::fahrzeugCodes.replace({bin("Brand", "F-Brand")});
            },
            "X", "Brand", "", "", "", {"X", "Brand", "", "", ""}},
        {"dmeMode 4 keeps the structured path", [&] { f2(); Core::dmeMODE.set(4); }, "F2", "Lager", "Am Markt 1",
            "", "", {"Feuer 2", "Lager", "Am Markt 1", "G-F2", "LF"}},
        {"emailStandardstichwort sends the standard keyword",
            [&] { f2(); EmailReceiveSettings::emStandardstichwort.set(true); }, "F2", "", "", "", "",
            {"Alarm!", "", "", "G-F2", "LF"}},
    };
    for (const auto& c : cases) {
        // The rows share one test body, so a failure would not say which row it belongs to without
        // this name.
        SCOPED_TRACE(c.name);
        resetEvaluation();
        // Set again for each row because one row lowers the level to 2, and set before setup() so
        // that such a row still has the last word.
        Core::level.set(4);
        c.setup();
        AlertParser p(true, u(c.mType), u(c.mMsg), u(c.mAdress), u(c.mGruppe), u(c.mFhzg), QString(), QString());
        const SendPlan plan = p.evaluate();
        // Structured alarms go to the repeater with attempt 0; pager texts, in runRawTable(), take
        // SendFirst with attempt 1.
        EXPECT_EQ(plan.route, SendPlan::Route::Repeater);
        EXPECT_EQ(plan.attempt, 0);
        EXPECT_FALSE(plan.priority);
        expectPlan(plan, c.out);
    }
}

TEST_F(StructuredPath, KeywordMatchAndGroupSkipAreLogged)
{
    // The keyword entry brings a group and a vehicle of its own, so by the time the message search
    // is due both fields are filled. That is what the two "schon gefunden" lines report, although
    // the parser was given neither.
    Core::alertCodes.replace({type("F2", "Feuer 2", "G-F2", "LF")});
    Core::suchModus.set(Core::SM_MSG);
    AlertParser p(true, u("F2"), u("Brand"), u("Weg 1"), QString(), QString(), QString(), QString());
    p.evaluate();
    EXPECT_TRUE(log().has(Level::Warning, u("TC FOUND:F2 G-F2 LF")));
    EXPECT_TRUE(log().has(Level::Info, u("Suchmodus zwar Nachricht, aber Gruppen schon gefunden.")));
    EXPECT_TRUE(log().has(Level::Info, u("Suchmodus zwar Nachricht, aber Fahrzeuge schon gefunden.")));
    // The line already carries "Feuer 2", so it is written after the keyword has been replaced.
    EXPECT_TRUE(log().has(Level::Fine, u("end if email: mT Feuer 2 mM Brand mA Weg 1")));
}

TEST_F(StructuredPath, CoordinatesTrimmedAndAbsentKeptApart)
{
    // The fields hold the trimmed coordinates, while the creation line logs them as they were
    // passed in, with blank and tab.
    AlertParser given(true, u("F"), u(""), u(""), u(""), u(""), u(" 52.1\t"), u(" 7.2 "));
    EXPECT_EQ(given.fields().mLat, u("52.1"));
    EXPECT_EQ(given.fields().mLong, u("7.2"));
    EXPECT_TRUE(given.fields().cleanString.isNull());
    EXPECT_TRUE(log().has(Level::Fine,
        u("AlertParser Created: mT F mM  mA  mFhzg  mGruppe  mLat  52.1\t mLong  7.2 ")));

    AlertParser absent(true, u("F"), u(""), u(""), u(""), u(""), QString(), QString());
    // isNull() is needed here, as comparing with "" would also pass for an empty text. Absent
    // coordinates stay null up to the plan and are logged as "null".
    EXPECT_TRUE(absent.fields().mLat.isNull());
    EXPECT_TRUE(absent.evaluate().lat.isNull());
    EXPECT_TRUE(log().has(Level::Fine, u("AlertParser Created: mT F mM  mA  mFhzg  mGruppe  mLat null mLong null")));

    // Only the full transfer mode and mode 3 carry coordinates.
    Core::transferMode.set(2);
    // The parser was built under mode 1 and is evaluated again under 2 and 3, so the transfer mode
    // is read in evaluate() and not stored at construction. Mode 2 gives an empty latitude
    // although the field still holds one.
    EXPECT_EQ(given.evaluate().lat, u(""));
    Core::transferMode.set(3);
    EXPECT_EQ(given.evaluate().lat, u("52.1"));
}

TEST_F(StructuredPath, WrongTransferModeSendsNothing)
{
    // A mode the evaluator does not know ends in route None instead of an exception, and the
    // Severe line keeps type, message and address of the alarm that was not sent.
    Core::transferMode.set(7);
    AlertParser p(true, u("F"), u("M"), u("A"), u(""), u(""), QString(), QString());
    EXPECT_EQ(p.evaluate().route, SendPlan::Route::None);
    EXPECT_TRUE(log().has(Level::Severe, u("ALERT E sending TransferMode wrong Value - type: F msg: M adress: A")));
}

// This test uses no fixture, so it attaches its own capture to the program's logger and has to
// undo that at the end.
TEST(AlertParserCreation, RawTextsAreCleanedAndLogged)
{
    auto capture = std::make_shared<LogCapture>();
    // The creation lines are logged at Fine, below the Info level restored at the end, so the
    // logger has to be opened up before the parsers are built.
    Core::logger()->setLevel(Level::All);
    Core::logger()->addHandler(capture);

    AlertParser serial(u("F3 Brand\r\nHauptstr 5\n"));
    // CR and LF each turn into one blank: "\r\n" leaves two, the final "\n" one. Runs are not
    // collapsed and the end is not trimmed.
    EXPECT_EQ(serial.fields().cleanString, u("F3 Brand  Hauptstr 5 "));
    EXPECT_FALSE(serial.fields().emailDME);
    EXPECT_FALSE(serial.fields().email);
    EXPECT_TRUE(serial.fields().mLat.isNull());
    AlertParser mail(u("a\rb"), true);
    EXPECT_TRUE(mail.fields().emailDME);
    // Needed only for the line its constructor logs.
    AlertParser notMail(u("c"), false);

    const QStringList fine = capture->messages(Level::Fine);
    EXPECT_TRUE(fine.contains(
        u("AlertParser Created: cS F3 Brand  Hauptstr 5  mT  mM  mA  mFhzg  mGruppe  mLat null mLong null")));
    // The line for true ends with a blank and the one for false does not; QStringList::contains()
    // compares whole entries, so both must be matched to the character.
    EXPECT_TRUE(fine.contains(u("AlertParser Created: mE a b emailDme true ")));
    EXPECT_TRUE(fine.contains(u("AlertParser Created: mE c emailDme false")));
    // The logger outlives this test. Left attached, the capture would go on collecting the lines
    // of later tests. The checks above do not return early, so this clean-up is reached even when
    // one fails.
    Core::logger()->removeHandler(capture);
    Core::logger()->setLevel(Level::Info);
}

class RawPath : public AlertTest {
protected:
    void SetUp() override
    {
        AlertTest::SetUp();
        Core::level.set(4);
    }
};

// A mode without a dispatch-centre format, so these cases see the pager-text path alone.
constexpr int noFormat = 13;

// One row of the pager-text tables: a single raw text takes the place of the separate fields, and
// emailDME tells whether it came by mail.
struct RawCase {
    const char* name;
    std::function<void()> setup;
    const char* text;
    bool emailDME;
    Expect out;
};

// Takes a pointer range, so tables of different length can use the same loop.
void runRawTable(const RawCase* begin, const RawCase* end)
{
    for (const RawCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        resetEvaluation();
        Core::level.set(4);
        // Rows start without a format; those that need one choose it in setup(), which therefore
        // runs afterwards.
        Core::dmeMODE.set(noFormat);
        c->setup();
        AlertParser p(u(c->text), c->emailDME);
        const SendPlan plan = p.evaluate();
        EXPECT_EQ(plan.route, SendPlan::Route::SendFirst);
        EXPECT_EQ(plan.attempt, 1);
        expectPlan(plan, c->out);
    }
}

TEST_F(RawPath, DateStampTable)
{
    // Stamps are removed only for this device type and only when the text did not come by mail;
    // the second and third rows each change one of these conditions.
    const auto boss = [] { Core::deviceTyp.set(Core::DT_SWISSPHONE); };
    // What counts is the text after the last stamp: "Alt" between two stamps is dropped and "Neu"
    // stays. If nothing follows the last stamp, the text before it is kept, with its blank.
    // "Alarm!" and "keine Addresse." are the values left when no keyword and no address are found.
    const RawCase cases[] = {
        {"stamp removed", boss, "17.12 08:15:30 Brand Wohnhaus", false,
            {"Alarm!", "Brand Wohnhaus", "keine Addresse.", "", ""}},
        {"mail text keeps the stamp", boss, "17.12 08:15:30 Brand Wohnhaus", true,
            {"Alarm!", "17.12 08:15:30 Brand Wohnhaus", "keine Addresse.", "", ""}},
        {"other device keeps the stamp", [] { Core::deviceTyp.set(Core::DT_OELMANN); }, "17.12 08:15:30 Brand",
            false, {"Alarm!", "17.12 08:15:30 Brand", "keine Addresse.", "", ""}},
        {"text after the last stamp", boss, "17.12 08:15:30 Alt 17.12 08:16:00 Neu", false,
            {"Alarm!", "Neu", "keine Addresse.", "", ""}},
        {"stamp at the end leaves the text before it", boss, "Brand 17.12 08:15:30 ", false,
            {"Alarm!", "Brand ", "keine Addresse.", "", ""}},
        {"stamps only: an empty text is still sent", boss, "17.12 08:15:30 18.12 09:00:00 ", false,
            {"Alarm!", "", "keine Addresse.", "", ""}},
    };
    runRawTable(std::begin(cases), std::end(cases));
}

TEST_F(RawPath, OnlyStampsIsLoggedAndSent)
{
    Core::deviceTyp.set(Core::DT_SWISSPHONE);
    AlertParser p(u("17.12 08:15:30 "));
    EXPECT_EQ(p.evaluate().route, SendPlan::Route::SendFirst);
    EXPECT_TRUE(log().has(Level::Fine, u("Removed Date: ")));
    EXPECT_TRUE(log().anyContains(u("Nur Datumsstempel")));
}

TEST_F(RawPath, KeywordAndAddressTable)
{
    // This format cuts the text at the code and takes a neighbouring piece as the address, blanks
    // included. "B2 Musterweg 5" gives " Musterweg 5", "X B2" has only "X " to offer, and "B2"
    // alone leaves no piece, so the default address stays. Below level 3 nothing is cut.
    const auto b2 = [] {
        Core::dmeMODE.set(Core::DME_BERLIN);
        Core::alertCodes.replace({type("B2", "Brand 2", "G-B2", "LF")});
    };
    // Mode 7 puts "<br>" between message and address. With a number such as E:123 the cut comes
    // right after it; without one it comes at the code, so "Brand F3 Am Markt 5" becomes "Brand
    // <br> Am Markt 5". "Hauptstr" is written out in the address only, not in the message. A text
    // of just the code leaves both at the default.
    const auto b3 = [] {
        Core::dmeMODE.set(7);
        Core::alertCodes.replace({type("F3", "Feuer 3")});
    };
    const RawCase cases[] = {
        {"pattern code matches",
            [] {
                // The code is a regular expression: "F[0-9]" finds "F3", and the address is what
                // follows the matched text.
                Core::dmeMODE.set(Core::DME_BERLIN);
                Core::alertCodes.replace({type("F[0-9]", "Feuer")});
            },
            "F3 Brand", false,
            {"Feuer", "F3 Brand", " Brand", "", ""}},
        {"dmeMode 5: the literal replacement finds no pattern text",
            [] {
                Core::level.set(2);
                Core::dmeMODE.set(5);
                // Matching uses the pattern, but the replacement in the text looks for the literal
                // characters "F[0-9]". These do not occur in "F3 Brand", so the keyword changes
                // and the text does not.
                Core::alertCodes.replace({type("F[0-9]", "Feuer")});
            },
            "F3 Brand", false, {"Feuer", "F3 Brand", "keine Addresse.", "", ""}},
        {"dmeMode 3: the code is replaced by the keyword in the text",
            [] {
                Core::level.set(2);
                Core::dmeMODE.set(3);
                Core::alertCodes.replace({type("F3", "Feuer 3")});
            },
            "F3 Brand", false, {"Feuer 3", "Feuer 3 Brand", "keine Addresse.", "", ""}},
        {"TextAndType leaves the text alone",
            [] {
                Core::level.set(2);
                Core::dmeMODE.set(3);
                // With this flag the code is appended to the keyword, giving "Feuer 3 F3", and the
                // replacement seen in the row before is left out.
                Core::textAndType.set(true);
                Core::alertCodes.replace({type("F3", "Feuer 3")});
            },
            "F3 Brand", false, {"Feuer 3 F3", "F3 Brand", "keine Addresse.", "", ""}},
        {"B2 Musterweg 5: the address after the code", b2, "B2 Musterweg 5", false,
            {"Brand 2", "B2 Musterweg 5", " Musterweg 5", "G-B2", "LF"}},
        {"X B2: the piece before the code", b2, "X B2", false, {"Brand 2", "X B2", "X ", "G-B2", "LF"}},
        {"B2 alone: no piece, the address stays", b2, "B2", false,
            {"Brand 2", "B2", "keine Addresse.", "G-B2", "LF"}},
        {"level 3 cuts the address too", [&] { b2(); Core::level.set(3); }, "B2 Musterweg 5", false,
            {"Brand 2", "B2 Musterweg 5", " Musterweg 5", "G-B2", "LF"}},
        {"level 2 cuts no address", [&] { b2(); Core::level.set(2); }, "B2 Musterweg 5", false,
            {"Brand 2", "B2 Musterweg 5", "keine Addresse.", "G-B2", "LF"}},
        {"dmeMode 7 with the code at the end", b3, "Brand E:123 Hauptstr 5 F3", false,
            {"Feuer 3", "Brand E:123<br> Hauptstr 5 ", " Hauptstraße 5 ", "", ""}},
        {"dmeMode 7 cuts at the number in the whole text", b3, "Alarm F3 Brand E:123 Hauptstr 5", false,
            {"Feuer 3", "Alarm F3 Brand E:123<br> Hauptstr 5", " Hauptstraße 5", "", ""}},
        {"dmeMode 7 without a number", b3, "Brand F3 Am Markt 5", false,
            {"Feuer 3", "Brand <br> Am Markt 5", " Am Markt 5", "", ""}},
        {"dmeMode 7 with nothing but the code", b3, "F3", false,
            {"Feuer 3", "keine Addresse.", "keine Addresse.", "", ""}},
        {"invalid pattern skipped, the next entry still found",
            [] {
                Core::dmeMODE.set(Core::DME_BERLIN);
                // "F(" has an unclosed group and cannot be compiled. It must not end the search,
                // or the valid entry after it would never be tried.
                Core::alertCodes.replace({type("F(", "Kaputt"), type("F3", "Feuer 3")});
            },
            "F3 Brand", false,
            {"Feuer 3", "F3 Brand", " Brand", "", ""}},
        {"invalid pattern alone: sent with the standard keyword",
            [] { Core::alertCodes.replace({type("[F", "Kaputt")}); }, "F3 Brand", false,
            {"Alarm!", "F3 Brand", "keine Addresse.", "", ""}},
        {"entry with empty code skipped",
            [] {
                Core::dmeMODE.set(Core::DME_BERLIN);
                // An empty pattern matches every text, so without the skip "Leer" would win each
                // time it stands first.
                Core::alertCodes.replace({type("", "Leer", "GL", "FL"), type("F3", "Feuer 3")});
            },
            "F3 Brand", false, {"Feuer 3", "F3 Brand", " Brand", "", ""}},
        {"first matching entry wins",
            [] {
                Core::dmeMODE.set(Core::DME_BERLIN);
                // List order decides, not the position in the text: "F3" comes first in the text,
                // yet the "Brand" entry wins, and the piece before it, "F3 ", becomes the address.
                Core::alertCodes.replace({type("Brand", "B"), type("F3", "Feuer 3")});
            },
            "F3 Brand", false,
            {"B", "F3 Brand", "F3 ", "", ""}},
        {"unknown format: straight to the send tail", [] { Core::dmeMODE.set(13); }, "F3 Brand", false,
            {"Alarm!", "F3 Brand", "keine Addresse.", "", ""}},
    };
    runRawTable(std::begin(cases), std::end(cases));
}

TEST_F(RawPath, FailureLinesOfTheKeywordStep)
{
    Core::alertCodes.replace({type("F(", "Kaputt"), type("B2", "Brand 2")});
    AlertParser p(u("B2"));
    p.evaluate();
    EXPECT_TRUE(log().anyContains(u("\"F(\"")));
    const QStringList severe = log().messages(Level::Severe);
    // ASSERT, because at(1) below needs the second entry. The second line comes from the text
    // "B2": cut at its own code it has no piece with index 1.
    ASSERT_EQ(severe.size(), 2);
    EXPECT_TRUE(severe.at(1).startsWith(u("AIooBE 1")));
    EXPECT_TRUE(log().has(Level::Fine, u("alert.code found B2")));

    // The list compiles once; each later alarm still names the entry it passes over.
    AlertParser(u("B2")).evaluate();
    // Two lines from the first alarm and one from this one: the pattern error is logged when the
    // list is compiled, the AIooBE line at each alarm. The warning about the skipped entry is
    // counted per alarm, hence 2.
    EXPECT_EQ(log().messages(Level::Severe).size(), 3);
    EXPECT_EQ(log().messages(Level::Warning).count(u("Stichwort übersprungen, Suchmuster ungültig: F(")), 2);

    // Emptied so that the two lines checked next can only come from the alarm that matches
    // nothing.
    log().clear();
    Core::dmeMODE.set(13);
    AlertParser(u("nichts")).evaluate();
    EXPECT_TRUE(log().has(Level::Fine, u("Clvl and !fA")));
    EXPECT_TRUE(log().has(Level::Warning, u("Unbekannte Auswertungsart!")));
}

TEST_F(RawPath, RicTable)
{
    // Returns a setup for one pair of flags. They are captured by value because the setup runs
    // later, when the parameters of this call are gone.
    const auto lists = [](bool useRic, bool ricDom) {
        return [=] {
            Core::dmeMODE.set(Core::DME_BERLIN);
            Core::useRic.set(useRic);
            Core::ricDom.set(ricDom);
            Core::alertCodes.replace({type("F3", "Feuer 3", "G-F3", "LF")});
            Core::ricCodes.replace({type("12345", "RIC Name", "G-R", "HLF")});
        };
    };
    // The first four rows separate the two flags. useRic decides whose name the alarm gets, ricDom
    // whether the RIC's groups and vehicles replace those of the keyword ("G-R") or are appended
    // ("G-F3,G-R"). Without a keyword the RIC gives the name even with useRic off. Unlike keyword
    // codes, RICs are compared literally: read as a pattern, "12*" would match "12345".
    const RawCase cases[] = {
        {"useRic off, ricDom off", lists(false, false), "F3 Brand 12345", false,
            {"Feuer 3", "F3 Brand 12345", " Brand 12345", "G-F3,G-R", "LF,HLF"}},
        {"useRic on, ricDom off", lists(true, false), "F3 Brand 12345", false,
            {"RIC Name", "F3 Brand 12345", " Brand 12345", "G-F3,G-R", "LF,HLF"}},
        {"useRic off, ricDom on", lists(false, true), "F3 Brand 12345", false,
            {"Feuer 3", "F3 Brand 12345", " Brand 12345", "G-R", "HLF"}},
        {"useRic on, ricDom on", lists(true, true), "F3 Brand 12345", false,
            {"RIC Name", "F3 Brand 12345", " Brand 12345", "G-R", "HLF"}},
        {"no list keyword: the RIC names the alarm", lists(false, false), "Brand 12345", false,
            {"RIC Name", "Brand 12345", "keine Addresse.", "G-R", "HLF"}},
        {"TextAndType", [&] { lists(false, false)(); Core::textAndType.set(true); }, "Brand 12345", false,
            {"RIC Name 12345", "Brand 12345", "keine Addresse.", "G-R", "HLF"}},
        {"a star matches only a star", [] { Core::ricCodes.replace({type("12*", "Stern")}); }, "12345", false,
            {"Alarm!", "12345", "keine Addresse.", "", ""}},
        {"a literal star", [] { Core::ricCodes.replace({type("12*", "Stern")}); }, "12* Brand", false,
            {"Stern", "12* Brand", "keine Addresse.", "", ""}},
        {"first RIC in list order",
            [] { Core::ricCodes.replace({type("222", "Zwei", "G2"), type("111", "Eins", "G1")}); }, "111 222",
            false, {"Zwei", "111 222", "keine Addresse.", "G2", ""}},
        {"RIC with empty code skipped", [] { Core::ricCodes.replace({type("", "Leer", "GL", "FL")}); }, "Brand",
            false, {"Alarm!", "Brand", "keine Addresse.", "", ""}},
    };
    runRawTable(std::begin(cases), std::end(cases));
}

TEST_F(RawPath, ListSearchAndAddressListTable)
{
    const auto names = [] {
        // The entry without a code would be found in every text; no row expects "G-Leer", so each
        // one also checks that it is skipped.
        Core::gruppeCodes.replace({bin("Brand", "G-Brand"), bin("", "G-Leer"), bin("Lager", "G-Lager")});
        Core::fahrzeugCodes.replace({bin("Brand", "F-Brand")});
    };
    const RawCase cases[] = {
        {"whole-text search: groups appended, vehicles from the keyword keep",
            [&] {
                names();
                Core::suchModus.set(Core::SM_ALLOVER);
                // The entry supplies a group and a vehicle. This search mode appends further
                // groups to "G1" but leaves a vehicle field that is already filled alone, so
                // "F-Brand" is not added to "LF".
                Core::alertCodes.replace({type("F3", "Feuer 3", "G1", "LF")});
            },
            "F3 Brand Lager", false, {"Feuer 3", "F3 Brand Lager", "keine Addresse.", "G1,G-Brand,G-Lager", "LF"}},
        {"whole-text search finds vehicles when none given",
            [&] {
                names();
                Core::suchModus.set(Core::SM_ALLOVER);
            },
            "Brand", false, {"Alarm!", "Brand", "keine Addresse.", "G-Brand", "F-Brand"}},
        {"whole-text search, dmeMode 6: no vehicle search",
            [&] {
                names();
                Core::suchModus.set(Core::SM_ALLOVER);
                Core::dmeMODE.set(6);
                Core::level.set(2); // keeps the format itself out of it
            },
            "Brand", false, {"Alarm!", "Brand", "keine Addresse.", "G-Brand", ""}},
        {"message search on the whole text",
            [&] {
                names();
                Core::suchModus.set(Core::SM_MSG);
            },
            "Brand", false, {"Alarm!", "Brand", "keine Addresse.", "G-Brand", "F-Brand"}},
        {"message search: given groups are kept",
            [&] {
                names();
                Core::suchModus.set(Core::SM_MSG);
                // In contrast to the whole-text mode, "G1" stops the group search here; the entry
                // brings no vehicle, so that list is still searched.
                Core::alertCodes.replace({type("Brand", "B", "G1")});
            },
            "Brand", false, {"B", "Brand", "keine Addresse.", "G1", "F-Brand"}},
        {"message search in the cut message with additionalGV",
            [&] {
                names();
                Core::suchModus.set(Core::SM_MSG);
                // This flag lifts the rule of the row before: the search runs although a group is
                // given. It works on the message mode 7 has cut, "Lager <br> Am Markt", and adds
                // "G-Lager". The vehicle list has no match there, so "LF" stays alone.
                Core::additionalGV.set(true);
                Core::dmeMODE.set(7);
                Core::alertCodes.replace({type("F3", "Feuer 3", "G1", "LF")});
            },
            "Lager F3 Am Markt", false,
            {"Feuer 3", "Lager <br> Am Markt", " Am Markt", "G1,G-Lager", "LF"}},
        {"found address edited by the list",
            [] {
                Core::useAdress.set(true);
                Core::dmeMODE.set(Core::DME_BERLIN);
                Core::alertCodes.replace({type("B2:", "Brand 2")});
                // Once an address has been found the list edits only that, and the message keeps
                // "Hauptstr."; in the next row no address is found, so the text itself is edited.
                Core::adressCodes.replace({adr("Hauptstr.", "Hauptstraße", false)});
            },
            "B2: Hauptstr. 5", false, {"Brand 2", "B2: Hauptstr. 5", " Hauptstraße 5", "", ""}},
        {"no address found: the list edits the text",
            [] {
                Core::useAdress.set(true);
                Core::adressCodes.replace({adr("Hauptstr.", "Hauptstraße", false)});
            },
            "Brand Hauptstr. 5", false, {"Alarm!", "Brand Hauptstraße 5", "keine Addresse.", "", ""}},
        {"concatAdr on the text",
            [] {
                Core::useAdress.set(true);
                Core::concatAdress.set(true);
                // The blank before the removed street and the one before the number both stay,
                // hence two blanks in "Brand  5 Hauptstraße".
                Core::adressCodes.replace({adr("Hauptstr.", "Hauptstraße", false)});
            },
            "Brand Hauptstr. 5", false, {"Alarm!", "Brand  5 Hauptstraße", "keine Addresse.", "", ""}},
        {"total entry: the address, the code blanked, no city",
            [] {
                Core::useAdress.set(true);
                Core::useCity.set(true);
                // The total entry supplies the address, and its code in the text is replaced by a
                // blank, which with the one already there makes "Brand  ". The city is not put in
                // front although useCity is on. The entry without a code comes first to show that
                // it is passed over.
                Core::adressCodes.replace({adr("", "Leer", true), adr("Zentrale", "Am Markt 1", true)});
            },
            "Brand Zentrale", false, {"Alarm!", "Brand  ", "Am Markt 1", "", ""}},
        {"city in front of the working address", [] { Core::useCity.set(true); }, "Brand", false,
            {"Alarm!", "Brand", "Musterstadt keine Addresse.", "", ""}},
        {"address list not used at level 2",
            [] {
                Core::level.set(2);
                Core::useAdress.set(true);
                Core::adressCodes.replace({adr("Hauptstr.", "Hauptstraße", false)});
            },
            "Brand Hauptstr. 5", false, {"Alarm!", "Brand Hauptstr. 5", "keine Addresse.", "", ""}},
    };
    runRawTable(std::begin(cases), std::end(cases));
}

TEST_F(RawPath, LevelOutsideOneToFourSendsNothing)
{
    // The values just outside the range on both sides, plus a negative one.
    for (int level : {0, 5, -1}) {
        // Without this, the warning of the previous level would satisfy the check for the next
        // one.
        log().clear();
        Core::level.set(level);
        EXPECT_EQ(AlertParser(u("Brand")).evaluate().route, SendPlan::Route::None);
        EXPECT_TRUE(log().has(Level::Warning,
            u("ACHTUNG! Ein Alarm sollte ausgelöst werden, aber das Auth Level reichte nicht aus...")));
    }
}

TEST_F(RawPath, EachEvaluationReadsTheListsAfresh)
{
    // Built before any list is filled and then evaluated three times, so neither the constructor
    // nor an earlier evaluation may hold on to a keyword. In the last list "F[0-2]" misses "F3"
    // and the second entry has to be tried.
    AlertParser p(u("F3 Brand"));
    Core::alertCodes.replace({type("F3", "Feuer 3")});
    EXPECT_EQ(p.evaluate().type, u("Feuer 3"));
    Core::alertCodes.replace({type("F3", "Flächenbrand")});
    EXPECT_EQ(p.evaluate().type, u("Flächenbrand"));
    Core::alertCodes.replace({type("F[0-2]", "Klein"), type("F[3-9]", "Groß")});
    EXPECT_EQ(p.evaluate().type, u("Groß"));
}

TEST_F(RawPath, EmptyCodesAreLoggedOncePerPublishedList)
{
    // The wording follows the number of entries, singular here and plural for the two groups
    // below, so the exact lines also check the count.
    const QString types = u("Stichwortliste: 1 Eintrag ohne Code wird übersprungen.");
    const QString groups = u("Gruppenliste: 2 Einträge ohne Code werden übersprungen.");
    const auto count = [&](const QString& line) { return log().messages(Level::Warning).count(line); };
    Core::alertCodes.replace({type("", "Alles"), type("F3", "Feuer 3")});
    Core::gruppeCodes.replace({bin("", "G1"), bin("Brand", "G2"), bin("", "G3")});
    AlertParser p(u("F3 Brand"));
    EXPECT_EQ(p.evaluate().type, u("Feuer 3"));
    EXPECT_EQ(p.evaluate().type, u("Feuer 3"));
    // Two evaluations and still one line per list: the notice belongs to the published list, not
    // to the alarm.
    EXPECT_EQ(count(types), 1);
    EXPECT_EQ(count(groups), 1);

    // Equal content does not matter; replace() makes it a new publication, so the notice appears a
    // second time. The new group list has no empty code and adds nothing.
    Core::alertCodes.replace(*Core::alertCodes.snapshot()); // published again, same entries
    Core::gruppeCodes.replace({bin("Brand", "G2")});
    p.evaluate();
    EXPECT_EQ(count(types), 2);
    EXPECT_EQ(count(groups), 1);
    // Two lines for the keywords and one for the groups make three, so no other list has reported
    // anything.
    EXPECT_EQ(log().messages(Level::Warning).filter(u("ohne Code")).size(), 3);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit status, which is non-zero as soon as one test has failed.
    return RUN_ALL_TESTS();
}
