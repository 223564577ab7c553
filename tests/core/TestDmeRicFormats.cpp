// The two formats that take the matched RIC out of the text first and may switch to the
// second separator set for one RIC: Wuppertal and Mitte.
#include "DmeTestKit.h"

using namespace DmeTestKit;
using namespace DmeFormats;

namespace {

// A default-constructed Prep holds nothing to call, so it stands alone as a row's whole
// preparation. It must not go into with(), which calls each of its elements without a check.
const Prep none;

// Joins several preparations into one that runs them in the order given, so a later one wins over
// an earlier one: after secondSet, a lambda setting secondSeparator to false leaves it switched
// off.
Prep with(std::initializer_list<Prep> preps)
{
    // The array behind an initializer_list ends with the calling expression, while the returned
    // Prep runs later, so the elements are copied into a vector that the lambda then holds by
    // value.
    std::vector<Prep> all(preps);
    return [all](Evaluation& ev) {
        for (const auto& p : all)
            p(ev);
    };
}
// Nothing is set while a table is being built; the positions change when the row's Prep is called.
// Positions count pieces from 0, and -1 as p2 means that the address is a single piece.
Prep pos(int p1, int p2)
{
    return [=](Evaluation&) { positions(p1, p2); };
}
// The lambda keeps just the pointer, so the argument has to outlive the Prep; the string literals
// used here do. The separator acts as a search pattern: "." matches every character and leaves no
// pieces, while "\\." splits at real points.
Prep sep(const char* part)
{
    return [=](Evaluation&) { Core::spSeparator.set(u(part)); };
}
// Sets the label up to which Wuppertal cuts the start of the text away: with "." the text "S.
// F2;Brand" becomes " F2;Brand". As in sep(), the pointer has to stay valid until the Prep runs.
Prep sep1(const char* label)
{
    return [=](Evaluation&) { Core::spSeparator1.set(u(label)); };
}
// The second set ("/" and "/", positions 0 and 1) for RIC 77777.
const Prep secondSet = [](Evaluation&) {
    // The positions are left alone here, which suits Wuppertal: "77777 Stichwort/Am Markt/5/Brand"
    // loses everything up to the first "/", so pieces 0 and 1 are "Am Markt" and "5", and "Brand"
    // becomes the message.
    Core::secondSeparator.set(true);
    Core::secondSeparatorRIC.set(u("77777"));
};

class RicFormats : public FormatTest {};

TEST_F(RicFormats, Wupper)
{
    // With RIC 12345 the RIC goes first, then the text through ":", which leaves the pieces " F2",
    // "Brand", "Hauptstr" and "5". Positions 2 and 3 give the address "Hauptstr 5"; the other
    // pieces are joined with <br>. With -1 or 4 as the second position, "5" falls back into the
    // message.
    const char* part = "12345 Stichwort: F2;Brand;Hauptstr;5";
    // Each row gives its name, preparation, text, the expected type, message and address, and in
    // some rows a log line. The two branches treat empty pieces differently: "F2;;Hauptstr;5"
    // gives " F2" with a RIC but " F2<br>" without one. Where no address can be taken out, the
    // text is sent whole.
    const Row rows[] = {
        // With the RIC matched.
        {"RIC and first label removed", with({ric("12345"), pos(2, 3)}), part,
            {"Alarm!", " F2<br>Brand", "Hauptstr 5"}, "123 foundMsg=true first MsgPart:  F2"},
        {"spPos2 -1: one address piece", with({ric("12345"), pos(2, -1)}), part,
            {"Alarm!", " F2<br>Brand<br>5", "Hauptstr"}, "tempAdress:AS W fR true e tA:Hauptstr"},
        {"spPos2 not below the pieces", with({ric("12345"), pos(2, 4)}), part,
            {"Alarm!", " F2<br>Brand<br>5", "Hauptstr"}},
        {"empty pieces skipped", with({ric("12345"), pos(2, 3)}), "12345 S: F2;;Hauptstr;5",
            {"Alarm!", " F2", "Hauptstr 5"}},
        {"RIC removed where it stands", with({ric("12345"), pos(2, 3)}), "Stichwort: F2;Brand;Hauptstr;5 12345",
            {"Alarm!", " F2<br>Brand", "Hauptstr 5 "}},
        {"spPos1 beyond the pieces: nothing changes", with({ric("12345"), pos(4, 5)}), part,
            {"Alarm!", part, "keine Addresse."}},
        {"'*' in the RIC stands for any character", with({ric("1234*"), pos(2, 3)}),
            "Alarm 12349 S: F2;Brand;Am Markt;5 1234*", {"Alarm!", " F2<br>Brand", "Am Markt 5 1234*"}},
        {"RIC that is no pattern: sent whole", with({ric("12(45"), pos(2, 3)}), "12(45 S: F2;Brand;Am Markt;5",
            {"Alarm!", "12(45 S: F2;Brand;Am Markt;5", "keine Addresse."}},
        {"negative position", with({ric("12345"), pos(-1, 3)}), part, {"Alarm!", part, "keine Addresse."},
            "AIooBE 2Index -1 out of bounds for length 4"},
        {"second set for its RIC", with({ric("77777"), secondSet}), "77777 Stichwort/Am Markt/5/Brand",
            {"Alarm!", "Brand", "Am Markt 5"}, "AS W fR true Second Separator"},
        {"any other RIC keeps the first set", with({ric("88888"), secondSet}), "88888 Stichwort/Am Markt/5/Brand",
            {"Alarm!", "88888 Stichwort/Am Markt/5/Brand", "keine Addresse."}, "AS W fR true"},
        {"second set switched off",
            with({ric("77777"), secondSet, [](Evaluation&) { Core::secondSeparator.set(false); }}),
            "77777 Stichwort/Am Markt/5/Brand", {"Alarm!", "77777 Stichwort/Am Markt/5/Brand", "keine Addresse."}},
        // Without a RIC.
        {"first label removed", pos(2, 3), "Stichwort: F2;Brand;Hauptstr;5", {"Alarm!", " F2<br>Brand", "Hauptstr 5"},
            "AS W fR else i2 foundMsg=true first MsgPart:  F2"},
        {"empty pieces kept", pos(2, 3), "S: F2;;Hauptstr;5", {"Alarm!", " F2<br>", "Hauptstr 5"}},
        {"spPos2 -1", pos(2, -1), "S: F2;Brand;Hauptstr;5", {"Alarm!", " F2<br>Brand<br>5", "Hauptstr"},
            "AS W fR else e2 foundMsg=true first MsgPart:  F2"},
        {"no label in the text", pos(2, 3), "F2;Brand;Hauptstr;5", {"Alarm!", "F2<br>Brand", "Hauptstr 5"}},
        {"spPos1 beyond the pieces", none, "S: F2;Brand", {"Alarm!", "S: F2;Brand", "keine Addresse."},
            "AS Wupper: Position 1 Wert zu groß."},
        {"keyword never from the text", with({pos(1, -1), listKeyword}), "S: F2;Brand", {"Feuer 2", " F2", "Brand"}},
        {"'.' as label: up to the first point", with({pos(1, -1), sep1(".")}), "S. F2;Brand",
            {"Alarm!", " F2", "Brand"}},
        {"'.' as part separator: no pieces", with({pos(1, -1), sep(".")}), "S: F2.Brand",
            {"Alarm!", "S: F2.Brand", "keine Addresse."}, "AS Wupper: Position 1 Wert zu groß."},
        {"'\\.' as part separator", with({pos(1, -1), sep("\\.")}), "S: F2.Brand", {"Alarm!", " F2", "Brand"}},
        {"'*' as label: no pattern, sent whole", with({pos(1, -1), sep1("*")}), "S* F2;Brand",
            {"Alarm!", "S* F2;Brand", "keine Addresse."}},
    };
    table(wupper, rows);
    // The row with "*" as label checks what is sent; this checks the reason. The label stands both
    // inside the brackets and behind the repetition, so "*" yields "[^*]**", whose second star has
    // nothing to repeat.
    EXPECT_TRUE(log().anyContains(u("ungültiges Suchmuster \"[^*]**\"")));
}

TEST_F(RicFormats, WupperWritesTheTextToStandardOutput)
{
    // One RIC that matches and one that does not compile as a pattern because of its open
    // parenthesis. In both cases the printed text is the complete input with its RIC still in
    // front.
    for (const char* code : {"12345", "12(45"}) {
        // GoogleTest allows one capture of standard output at a time, so each round has to end its
        // own with GetCapturedStdout() before the next begins.
        testing::internal::CaptureStdout();
        run(wupper, with({ric(code), pos(2, 3)}), "12345 S: F2;Brand;Am Markt;5");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("cleanstring: 12345 S: F2;Brand;Am Markt;5"), std::string::npos) << code;
    }
}

// Unlike Wuppertal, Mitte takes the keyword from the pieces in front of the address. In the first
// row "12 B_3 Brand" loses its number and its underscore and becomes "B 3 Brand". "Lager " keeps
// the space that stood before the removed RIC.
TEST_F(RicFormats, Mitte)
{
    // A RIC with "*" removes its first match only: in "A;12340;Am Markt;5;1234*" the piece 12340
    // is emptied and the literal "1234*" stays as the message. With "|" as separator each
    // character is a piece; one-character pieces do not count as a message, so the whole text is
    // sent instead.
    const Row rows[] = {
        // With the RIC matched.
        {"keyword from piece 0", with({ric("12345"), pos(1, 2)}), "12 B_3 Brand;Am Markt;5;Lager 12345",
            {"B 3 Brand", "Lager ", "Am Markt 5"}, "123 foundMsg=true first MsgPart: Lager "},
        {"labels inside the second address piece", with({ric("12345"), pos(1, 2)}),
            "12 F2;Am Markt;5:Hinterhaus:Keller;Lager 12345", {"F2", ":Hinterhaus<br>:Keller<br>Lager ", "Am Markt 5"}},
        {"spPos2 -1", with({ric("12345"), pos(1, -1)}), "12 F2;Am Markt;5;Lager 12345",
            {"F2", "5<br>Lager ", "Am Markt"}, "tempAdress:AS M fR true e tA:Am Markt"},
        {"blank pieces skipped", with({ric("12345"), pos(1, -1)}), "12 F2;Am Markt; ;5;Lager 12345",
            {"F2", "5<br>Lager ", "Am Markt"}},
        {"no message piece: the whole text", with({ric("12345"), pos(1, -1)}), "12 F2;Am Markt 12345",
            {"F2", "12 F2;Am Markt 12345", "Am Markt "}},
        {"spPos1 beyond the pieces", with({ric("12345"), pos(9, -1)}), "12 F2;Am Markt 12345",
            {"Alarm!", "12 F2;Am Markt 12345", "keine Addresse."}, "Position1 = 9 größer als Anzahl Elemente = 2"},
        {"second set for its RIC",
            with({ric("77777"), secondSet, [](Evaluation&) {
                      // Piece 0 is the keyword here, "12 F2", so the second set needs positions 1
                      // and 2 for "Am Markt" and "5". Positions 0 and 1 would take the keyword
                      // piece for the address.
                      Core::secondSpPos1.set(1);
                      Core::secondSpPos2.set(2);
                  }}),
            "77777 12 F2/Am Markt/5/Brand", {" F2", "Brand", "Am Markt 5"}, "AS M fR true Second Separator"},
        {"first set logs its separator", with({ric("88888"), secondSet, pos(1, 2)}), "12 F2;Am Markt;5;Brand 88888",
            {"F2", "Brand ", "Am Markt 5"}, "AS M fR true ;"},
        {"'*' in the RIC stands for any character", with({ric("1234*"), pos(2, 3)}), "A;12340;Am Markt;5;1234*",
            {"A", "1234*", "Am Markt 5"}},
        {"RIC that is no pattern: sent whole", with({ric("1(3"), pos(1, 2)}), "1(3 F2;Am Markt;5",
            {"Alarm!", "1(3 F2;Am Markt;5", "keine Addresse."}},
        // Without a RIC.
        {"time and number leave the keyword", pos(1, 2), "08:15 123 F2 Brand;Am Markt;5;Brand im Lager;x",
            {" F2 Brand", "Brand im Lager", "Am Markt 5"},
            "AS W fR else i2 foundMsg=true first MsgPart: Brand im Lager"},
        {"spPos2 -1: one-character pieces skipped", pos(1, -1), "08:15 123 F2 Brand;Am Markt;5;Brand im Lager;x",
            {" F2 Brand", "Brand im Lager", "Am Markt"},
            "AS W fR else e2 foundMsg=true first MsgPart: Brand im Lager"},
        {"a later keyword piece replaces", pos(2, -1), "F1;F2;Am Markt;Brand", {"F2", "Brand", "Am Markt"}},
        {"over a list keyword", with({listKeyword, pos(1, -1)}), "08:15 1 F2;Am Markt;Brand",
            {" F2", "Brand", "Am Markt"}},
        {"spPos1 beyond the pieces", none, "F2;Am Markt", {"Alarm!", "F2;Am Markt", "keine Addresse."},
            "AS Mitte: Position 1 Wert zu groß."},
        {"'.' as part separator: no pieces", with({pos(1, -1), sep(".")}), "F2.Am Markt.Brand",
            {"Alarm!", "F2.Am Markt.Brand", "keine Addresse."}, "AS Mitte: Position 1 Wert zu groß."},
        {"'|' as part separator splits between characters", with({pos(1, 2), sep("|")}), "F2|Brand",
            {"F", "F2|Brand", "2 |"}},
        {"'*' as part separator: sent whole", with({pos(1, -1), sep("*")}), "F2*Am Markt",
            {"Alarm!", "F2*Am Markt", "keine Addresse."},
            "Mitte: SpSeparator: ungültiges Suchmuster \"*\" - Alarm geht mit den bisherigen Werten raus."},
    };
    // Holds back what the rows print; the call after the table ends the capture and drops the
    // text.
    testing::internal::CaptureStdout();
    table(mitte, rows);
    testing::internal::GetCapturedStdout();
}

// A row for a whole evaluation. Its setup takes no Evaluation, since the parser is built from the
// text alone and the settings have to be in place before that.
struct PlanRow {
    const char* name;
    std::function<void()> setup;
    const char* text;
    Sent out;
    // Each row must give a line, because the loop looks it up without testing for null.
    const char* logged;
};

// Whole evaluations: the RIC comes from the list, found by a plain substring test.
TEST_F(RicFormats, ThroughTheEvaluator)
{
    // The inner lambda takes its own share of the entry, as the parameter is gone by the time the
    // row's setup runs.
    const auto wupperWith = [](std::shared_ptr<const TypeCode> entry) {
        return [entry] {
            Core::ricCodes.replace({entry});
            Core::dmeMODE.set(DME_WUPPER);
            positions(2, 3);
        };
    };
    // The list lookup takes "1234*" literally, so "12349" finds no entry and the type stays
    // "Alarm!". Once "1234*" itself is found, the format uses it as a pattern, which also matches
    // the literal star and removes it. The address is worked on further here than in the format
    // alone: "Hauptstr" comes out as "Hauptstraße".
    const PlanRow rows[] = {
        {"Wupper with the listed RIC", wupperWith(type("12345", "RIC-Alarm")), "12345 Stichwort: F2;Brand;Hauptstr;5",
            {"RIC-Alarm", " F2<br>Brand", "Hauptstraße 5"}, "AS W fR true"},
        {"a star in the list matches only a star", wupperWith(type("1234*", "Stern")),
            "Alarm 12349 S: F2;Brand;Am Markt;5", {"Alarm!", " F2<br>Brand", "Am Markt 5"}, "AS W fR else"},
        {"the star RIC found in the text", wupperWith(type("1234*", "Stern")), "1234* S: F2;Brand;Am Markt;5",
            {"Stern", " F2<br>Brand", "Am Markt 5"}, "AS W fR true"},
        {"Mitte with the second set",
            [] {
                Core::ricCodes.replace({type("77777", "Nord")});
                Core::dmeMODE.set(DME_MITTE);
                Core::secondSeparator.set(true);
                Core::secondSeparatorRIC.set(u("77777"));
                Core::secondSpPos1.set(1);
                Core::secondSpPos2.set(2);
            },
            "77777 12 F2/Am Markt/5/Brand", {" F2", "Brand", "Am Markt 5"}, "AS M fR true Second Separator"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The reset has to come before setup(), or it would undo the row's settings; without it
        // the RIC list, mode and second set of one row would reach the next.
        resetEvaluation();
        Core::level.set(4);
        // Two rows expect the same line, "AS W fR true", so a line left from an earlier row could
        // make a later check pass.
        log().clear();
        r.setup();
        testing::internal::CaptureStdout();
        const SendPlan plan = AlertParser(u(r.text)).evaluate();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(plan.type, u(r.out.type));
        EXPECT_EQ(plan.msg, u(r.out.text));
        EXPECT_EQ(plan.adress, u(r.out.adress));
        EXPECT_TRUE(log().has(Level::Fine, u(r.logged))) << r.logged;
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The result has to be returned: it is nonzero when a test failed, and the exit code is how a
    // test runner learns of it.
    return RUN_ALL_TESTS();
}
