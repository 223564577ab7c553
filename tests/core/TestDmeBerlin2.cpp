// Berlin 2: operation number, vehicles from the list or a call sign after the house number,
// the house-number markers, and long texts that once made the call-sign search backtrack for ever.
#include "DmeTestKit.h"

using namespace DmeTestKit;
using namespace DmeFormats;

namespace {

// The list is held in the returned function and written to Core::fahrzeugCodes only when a row
// runs. hlf is built before main, and one table mixes several lists, so setting it at once would
// not do.
Prep vehicles(std::vector<std::shared_ptr<const BinCode>> list)
{
    return [list](Evaluation&) { Core::fahrzeugCodes.replace(list); };
}
const Prep hlf = vehicles({bin("HLF", "Hilfe")});
const Prep none;

// A row that leaves out the last fields still expects no vehicle and no priority; only the log
// goes unchecked. Sent holds type, text and address in this order, and their blanks count.
struct B2Row {
    const char* name;
    Prep prep;
    const char* text;
    Sent out;
    const char* fhzg = "";
    bool priority = false;
    const char* logged = nullptr;
};

class Berlin2 : public FormatTest {
protected:
    void check(const B2Row& r)
    {
        SCOPED_TRACE(r.name);
        const Evaluation ev = run(berlin2, r.prep, r.text);
        EXPECT_EQ(ev.type, u(r.out.type));
        EXPECT_EQ(sentText(ev), u(r.out.text));
        EXPECT_EQ(ev.adress, u(r.out.adress));
        EXPECT_EQ(ev.mFhzg, u(r.fhzg));
        EXPECT_EQ(ev.priority, r.priority);
        // The whole entry is compared, blanks included, as the two in "B2 fallback found!  HLF 1
        // ".
        if (r.logged) {
            EXPECT_TRUE(log().messages().contains(u(r.logged))) << r.logged;
        }
    }
};

TEST_F(Berlin2, VehicleFromTheList)
{
    // The first row traced: ALARM is removed and gives the priority, what stands before E: is the
    // keyword " F3 ", one <br> goes in after the number and one before the vehicle, and between
    // them lies the address " Hauptstr 5 ". With two vehicles the list order decides: DLK is first
    // there, so the cut is at DLK and HLF 1 stays in the address. The cut is searched behind the
    // number only, so the LF of "LF-Brand" gives a vehicle name but no cut.
    const B2Row rows[] = {
        {"ALARM, number, address, vehicle", hlf, "ALARM F3 E:4711 Hauptstr 5 HLF 1",
            {" F3 ", " F3 E:4711<br> Hauptstr 5 <br>HLF 1", " Hauptstr 5 "}, "Hilfe", true, "B2 vehiclefound: HLF"},
        {"two vehicles: the first in list order cuts",
            vehicles({bin("DLK", "Leiter"), bin("HLF", "Hilfe")}), "F3 E:4711 Weg 5 HLF 1 DLK 2",
            {"F3 ", "F3 E:4711<br> Weg 5 HLF 1 <br>DLK 2", " Weg 5 HLF 1 "}, "Leiter,Hilfe", false,
            "B2 additional vehicle: HLF"},
        {"list keyword kept", [](Evaluation& ev) { hlf(ev); listKeyword(ev); }, "F3 E:4711 Weg 5 HLF 1",
            {"Feuer 2", "F3 E:4711<br> Weg 5 <br>HLF 1", " Weg 5 "}, "Hilfe"},
        {"priotyoe takes the text over the list keyword",
            [](Evaluation& ev) {
                // A row has one Prep, so the others are called by hand here. The list keyword
                // "Feuer 2" then gives way to "F3 " from the text.
                hlf(ev);
                listKeyword(ev);
                Core::prioType.set(true);
            },
            "F3 E:4711 Weg 5 HLF 1", {"F3 ", "F3 E:4711<br> Weg 5 <br>HLF 1", " Weg 5 "}, "Hilfe"},
        {"no number", hlf, "Weg 5 HLF 1", {"Alarm!", "Weg 5 <br>HLF 1", "Weg 5 "}, "Hilfe"},
        {"ALARM counts only at the start", hlf, "F3 ALARM E:1 Weg 5 HLF 1",
            {"F3 ALARM ", "F3 ALARM E:1<br> Weg 5 <br>HLF 1", " Weg 5 "}, "Hilfe"},
        {"every ALARM removed", hlf, "ALARM F3 ALARM E:1 Weg HLF 1",
            {" F3  ", " F3  E:1<br> Weg <br>HLF 1", " Weg "}, "Hilfe", true},
        {"a priority set before is cleared", [](Evaluation& ev) { hlf(ev); ev.priority = true; }, "E:1 Weg HLF 1",
            {"", "E:1<br> Weg <br>HLF 1", " Weg "}, "Hilfe"},
        {"o.Nr. leaves the address", hlf, "E:1 Hauptstr o.Nr. HLF 1",
            {"", "E:1<br> Hauptstr o.Nr. <br>HLF 1<br>ohne H.Nummer", " Hauptstr  "}, "Hilfe"},
        {"empty vehicle code passed over", vehicles({bin("", "Leer"), bin("HLF", "Hilfe")}), "E:1 Weg HLF 1",
            {"", "E:1<br> Weg <br>HLF 1", " Weg "}, "Hilfe"},
        {"vehicle also before the number: cut after it", vehicles({bin("LF", "LF 20")}),
            "LF-Brand E:12 Am Markt 5 LF 20", {"LF-Brand ", "LF-Brand E:12<br> Am Markt 5 <br>LF 20", " Am Markt 5 "},
            "LF 20"},
        {"vehicle only before the number: text kept", vehicles({bin("LF", "LF 20")}), "LF-Brand E:12 Am Markt 5",
            {"LF-Brand ", "LF-Brand E:12<br> Am Markt 5", "keine Addresse."}, "LF 20", false,
            "Berlin2: Fahrzeug nur vor der Einsatznummer gefunden, Text ungeteilt."},
    };
    for (const auto& r : rows)
        check(r);
}

TEST_F(Berlin2, CallSignAfterTheHouseNumber)
{
    // Without a listed vehicle, the words behind the house number are taken as the call sign.
    // Unlike the table above, the address then leaves the text: " HLF 1 " stands where " Am Markt
    // 5" was, and mFhzg stays empty. When the search finds nothing, the <br> after the number is
    // still set and the address keeps its starting value "keine Addresse.".
    const B2Row rows[] = {
        {"house number, call sign, rest", none, "F3 E:12 Am Markt 5 HLF 1 Brand",
            {"F3 ", "F3 E:12<br> HLF 1 <br>Brand", " Am Markt 5"}, "", false, "B2 fallback found!  HLF 1 "},
        {"without a number", none, "Am Markt 5 HLF 1 Brand", {"Alarm!", " HLF 1 <br>Brand", "Am Markt 5"}},
        {"range of house numbers", none, "E:1 Weg 5-7 HLF 1 x", {"", "E:1<br> HLF 1 <br>x", " Weg 5-7"}},
        {"house number with letter", none, "E:1 Weg 5a HLF 1 x", {"", "E:1<br> HLF 1 <br>x", " Weg 5a"}},
        {"o.Nr.", none, "F3 E:12 Am Markt o.Nr. HLF 1 Brand",
            {"F3 ", "F3 E:12<br> HLF 1 <br>Brand<br>ohne H.Nummer", " Am Markt "}},
        {"o. Nr.", none, "F3 E:12 Am Markt o. Nr. HLF 1 Brand",
            {"F3 ", "F3 E:12<br> HLF 1 <br>Brand<br>ohne H.Nummer", " Am Markt "}},
        {"nothing found: the whole text", none, "Brand im Lager", {"Alarm!", "Brand im Lager", "keine Addresse."}, "",
            false, "Berlin2: Fahrzeug weder hinterlegt noch so gefunden!"},
        {"number but nothing after it found: text kept", none, "F3 E:12 Am Markt Brand",
            {"F3 ", "F3 E:12<br> Am Markt Brand", "keine Addresse."}, "", false,
            "Berlin2: Fahrzeug weder hinterlegt noch so gefunden!"},
    };
    for (const auto& r : rows)
        check(r);
}

// A huge word after a house number: the old call-sign pattern backtracked cubically over it,
// this one fails at once, without reaching the engine's limit. The test's time-out is the guard.
TEST_F(Berlin2, LongTextsFinish)
{
    const QString word = QString(200000, QLatin1Char('#'));
    // berlin2 changes the Evaluation it is given, so each text is handed over in a fresh one.
    Evaluation ev = handOver(u("E:1 Weg 12 ") + word);
    berlin2(ev);
    EXPECT_TRUE(log().has(Level::Warning, u("Berlin2: Fahrzeug weder hinterlegt noch so gefunden!")));
    EXPECT_FALSE(log().anyContains(u("Regex: Suche abgebrochen")));
    EXPECT_EQ(sentText(ev), u("E:1<br> Weg 12 ") + word);

    // Shapes that still make the search explode run into the engine's limit: logged, not found.
    for (const QString& text : {u("E:1 ") + QString(100000, QLatin1Char('1')),
             u("E:1 Weg 12 ") + QString(100000, QLatin1Char('a'))}) {
        // Otherwise the warning left by the text before would satisfy the check below.
        log().clear();
        ev = handOver(text);
        berlin2(ev);
        EXPECT_TRUE(log().anyContains(u("Regex: Suche abgebrochen")));
        EXPECT_TRUE(log().has(Level::Warning, u("Berlin2: Fahrzeug weder hinterlegt noch so gefunden!")));
        EXPECT_EQ(sentText(ev).size(), text.size() + 4); // nothing lost: the cut is only a <br>
    }
}

TEST_F(Berlin2, ThroughTheEvaluator)
{
    Core::level.set(4);
    Core::dmeMODE.set(DME_BERLIN2);
    Core::fahrzeugCodes.replace({bin("HLF", "Hilfe")});
    const SendPlan plan = AlertParser(u("ALARM F3 E:4711 Hauptstr 5 HLF 1")).evaluate();
    EXPECT_EQ(plan.type, u(" F3 "));
    EXPECT_EQ(plan.msg, u(" F3 E:4711<br> Hauptstr 5 <br>HLF 1"));
    // The street fix shows in the plan's address only: msg above keeps "Hauptstr".
    EXPECT_EQ(plan.adress, u(" Hauptstraße 5 "));
    EXPECT_EQ(plan.fhzg, u("Hilfe"));
    EXPECT_TRUE(plan.priority);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
