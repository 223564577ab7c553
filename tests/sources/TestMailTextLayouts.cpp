// The layouts without label lines: DME message lines (2), the whole text (3), fixed line
// numbers (4 and 10) and all fields on one line (6).
#include "MailTestKit.h"

#include "mail/EmailReceive.h"

using namespace MailTestKit;

namespace {

// Adds nothing to the base fixture; the subclass gives these tests a suite name of their own.
class TextLayoutTest : public MailTest {};

const SearchCode kMessage{"Meldung:", SearchCode::scNACHRICHT};

TEST_F(TextLayoutTest, DmeMessageLines)
{
    // FW1 is made known so that a whole-text search would show: in the second row "FW1 alarmiert"
    // would then fill mGruppe, which is expected to stay empty.
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}});
    // The label is cut off, the blank behind it stays and one blank is added at the end. " Brand"
    // plus " " followed by " Keller" plus " " gives " Brand  Keller " with two blanks in the
    // middle. The alarm is raised even when nothing was found or the text is empty.
    runTable(EmailReceive::mDME_NACHRICHT, {
        {"each value keeps its blank and gets one", {kMessage}, "Meldung: Brand\nMeldung: Keller",
         {.mMessage = " Brand  Keller ", .alert = true}},
        {"other types are ignored, no whole-text search", {{"Stichwort:", 1}, kMessage},
         "Stichwort: B3\nFW1 alarmiert", {.alert = true}},
        {"line start only", {kMessage}, "Die Meldung: Brand", {.alert = true}},
        {"empty text", {kMessage}, "", {.alert = true}},
    });
    // The line stems from the table's first row, so this check needs a log that keeps its entries
    // over the later rows.
    EXPECT_TRUE(log->has(Level::Fine, "mMsg line: Meldung: Brand"));

    // With the separator in use, the comma inside a message becomes one blank: " Brand,Keller"
    // turns into " Brand Keller", plus the closing blank.
    EmailReceive::useEinsatzSeparator.set(true);
    EmailReceive::einsatzSeparator.set(",");
    EXPECT_EQ(parse(EmailReceive::mDME_NACHRICHT, "Meldung: Brand,Keller").mMessage, " Brand Keller ");
}

TEST_F(TextLayoutTest, DmeWholeText)
{
    // A label and a group name are set to show that this layout uses neither: the text comes out
    // with "Meldung:" and FW1 still in it, the line breaks unchanged and mGruppe empty.
    setWords({kMessage});
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}});
    EXPECT_EQ(parse(EmailReceive::mDME_ALLES, ""), EmailResult{.alert = true});
    EXPECT_EQ(parse(EmailReceive::mDME_ALLES, "Meldung: FW1\r\n\r\nBrand\n"),
              (EmailResult{.mMessage = "Meldung: FW1\r\n\r\nBrand\n", .alert = true}));

    // The parser appends to the message already in the result instead of replacing it. Whoever
    // reuses one result for several mails has to clear it in between.
    EmailResult r;
    EmailReceive::parser("Teil 1\n", r);
    EmailReceive::parser("Teil 2", r);
    EXPECT_EQ(r.mMessage, "Teil 1\nTeil 2");
}

TEST_F(TextLayoutTest, DmeFixedLine)
{
    // In the fixed-line layouts the code text is a line number counted from 1. It is compared as
    // text, which is why "02" and " 2" in the table below match nothing.
    const SearchCode two{"2", SearchCode::scNACHRICHT}, three{"3", SearchCode::scNACHRICHT};
    runTable(EmailReceive::mDME_NACHRICHT_ZEILE, {
        {"joined by msgSep", {two, three}, "Kopf\nBrand\nKeller", {.mMessage = "Brand<br>Keller", .alert = true}},
        {"blank lines are not counted", {two}, "Kopf\n\n\r\nBrand", {.mMessage = "Brand", .alert = true}},
        {"a leading break makes line 1 empty", {two}, "\nKopf\nBrand", {.mMessage = "Kopf", .alert = true}},
        {"no empty last line", {two}, "Kopf\n", {.alert = true}},
        {"numbers without leading zeros or blanks", {{"02", 3}, {" 2", 3}}, "Kopf\nBrand", {.alert = true}},
        {"list order, not line order", {three, two}, "Kopf\nBrand\nKeller",
         {.mMessage = "Brand<br>Keller", .alert = true}},
        {"only messages", {{"1", 1}, {"2", 2}, {"3", 6}}, "a\nb\nc", {.alert = true}},
        {"one line named twice", {two, two}, "Kopf\nBrand", {.mMessage = "Brand<br>Brand", .alert = true}},
    });
    // Emptied so that the two entries below can come from nothing but the next parse.
    log->clear();
    setWords({two, three});
    parse(EmailReceive::mDME_NACHRICHT_ZEILE, "Kopf\nBrand\nKeller");
    // The first number in the log counts lines from 0, the code after "sc:" from 1, so the line
    // with code 2 is logged as 1.
    EXPECT_TRUE(log->has(Level::Finest, "DME FesteZeile: 1 sc: 2 line: Brand E.Nachricht"));
    EXPECT_TRUE(log->has(Level::Finest, "DME FesteZeile: 2 sc: 3 line: Keller E.Nachricht"));

    // Two different joins meet here: the ";" inside a line becomes a blank, while msgSep goes
    // between the two lines, which gives "Brand Dach / Keller".
    Core::msgSep.set(" / ");
    EmailReceive::useEinsatzSeparator.set(true);
    EmailReceive::einsatzSeparator.set(";");
    EXPECT_EQ(parse(EmailReceive::mDME_NACHRICHT_ZEILE, "Kopf\nBrand;Dach\nKeller").mMessage, "Brand Dach / Keller");
}

TEST_F(TextLayoutTest, FixedLines)
{
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}, {"FW2", "Feuerwehr 2"}});
    setNames(Core::fahrzeugCodes, {{"DLK", "Drehleiter"}});
    runTable(EmailReceive::mFESTEZEILE, {
        {"a blank line is not counted", {{"2", 3}}, "Kopf\n\nZweite", {.mMessage = "Zweite", .alert = true}},
        {"a leading break makes line 1 empty", {{"1", 1}, {"2", 2}}, "\nErste",
         {.mType = " ", .mAdress = "Erste ", .alert = true}},
        {"the empty last line is kept", {{"2", 1}}, "Kopf\n", {.mType = " ", .alert = true}},
        {"only one empty last line", {{"3", 1}}, "Kopf\r\n\r\n", {.alert = true}},
        {"no zero stripping", {{"1", 2}}, "Weg 0012", {.mAdress = "Weg 0012 ", .alert = true}},
        {"latitude and longitude unchanged", {{"1", 8}, {"2", 9}}, " 50.1\n8.2 ", {.mLat = " 50.1", .mLong = "8.2 ", .alert = true}},
        {"pair: pieces not trimmed", {{"1", 10}}, "N50.1, E8.2", {.mLat = "50.1", .mLong = " 8.2", .alert = true}},
        {"pair: no pipe variant", {{"1", 10}}, "50,1|8,2", {.mLat = "50", .mLong = "1|8", .alert = true}},
        {"whole group value", {{"1", 6}, {"2", 7}}, "Zug 1,Zug 2\nHLF", {.mGruppe = "Zug 1,Zug 2", .mFhzg = "HLF", .alert = true}},
        {"whole-text search after the lines", {{"1", 1}}, "B3\nFW2 DLK",
         {.mType = "B3 ", .mGruppe = "Feuerwehr 2", .mFhzg = "Drehleiter", .alert = true}},
    });
}

TEST_F(TextLayoutTest, FixedLinesUnsupportedTypes)
{
    setNames(Core::fahrzeugCodes, {{"DLK", "Drehleiter"}});
    // In this mode the known name DLK is not picked up from the whole text, so the empty result
    // shows that the two lines themselves yielded nothing.
    Core::suchModus.set(2);
    // Type 11 has no name of its own, which is why its log entry carries the error text. An
    // unsupported type does not end the call, since both lines are logged.
    setWords({{"1", SearchCode::scFAHRZEUG}, {"2", 11}});
    EXPECT_EQ(parse(EmailReceive::mFESTEZEILE, "DLK\nDLK"), EmailResult{.alert = true});
    EXPECT_TRUE(log->has(Level::Severe, "sC.type not implemented Fahrzeug"));
    EXPECT_TRUE(log->has(Level::Severe, "sC.type not implemented ERROR unbekannter scTyp"));
    EXPECT_TRUE(log->has(Level::Finest, "FesteZeile: 0 sc: 1 line: DLK Fahrzeug"));
}

TEST_F(TextLayoutTest, FixedLinesFixture)
{
    setWords({{"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 10}, {"7", 3}});
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}, {"FW2", "Feuerwehr 2"}});
    EXPECT_EQ(parse(EmailReceive::mFESTEZEILE, fixture("festezeile/alarm.txt")),
              (EmailResult{.mType = "B3 Brand Wohnhaus ",
                           .mMessage = "Rauch aus dem Dachstuhl<br>", // line 7 is the empty last line
                           .mAdress = "Hauptstr. 12 ",
                           .mGruppe = "Feuerwehr 1,Feuerwehr 2",
                           .mLat = "50,6548",
                           .mLong = "7,7674",
                           .alert = true}));
}

TEST_F(TextLayoutTest, OneLine)
{
    const std::vector<SearchCode> labels{{"STW:", 1}, {"ORT:", 2}, {"MEL:", 3}, {"GRP:", 6}, {"FZ:", 7}, {"LAT:", 8}};
    // A value runs from behind its label to the next label, blanks included, and keyword and
    // address get one more: "STW: F3 ORT:" gives " F3 " plus " ". Several lines are read one after
    // the other, with "<br>" between their messages. A text of line breaks alone has no line, so
    // it raises no alarm.
    runTable(EmailReceive::mEINE_ZEILE, {
        {"each label up to the next", labels, "STW: F3 ORT: Hauptstr. 1 MEL: Brand",
         {.mType = " F3  ", .mMessage = " Brand", .mAdress = " Hauptstr. 1  ", .alert = true}},
        {"labels in any order", labels, "MEL: Brand STW: F3",
         {.mType = " F3 ", .mMessage = " Brand ", .alert = true}},
        {"keyword commas become blanks, message commas stay", labels, "STW: F3,B2 MEL: Brand, Keller",
         {.mType = " F3 B2  ", .mMessage = " Brand, Keller", .alert = true}},
        {"group and vehicle values", labels, "GRP: Zug 1,Zug 2 FZ: HLF",
         {.mGruppe = " Zug 1,Zug 2 ", .mFhzg = " HLF", .alert = true}},
        {"message label only", labels, "MEL: Brand", {.mMessage = " Brand", .alert = true}},
        {"coordinates are ignored", labels, "LAT: 50.1 MEL: x", {.mMessage = " x", .alert = true}},
        {"messages of two lines", labels, "MEL: Brand\nMEL: Keller", {.mMessage = " Brand<br> Keller", .alert = true}},
        {"a line without labels still raises the alarm", labels, "Hallo", {.alert = true}},
        {"no line, no alarm", labels, "\r\n", {}},
    });

    // The Separator text itself, whatever UseSeparator says; the message takes the effective one.
    setWords(labels);
    EmailReceive::einsatzSeparator.set(";");
    // The same ";" is replaced by field: a blank in the keyword, a comma in the group list, and
    // unchanged in the message while the separator is not in use.
    EXPECT_EQ(parse(EmailReceive::mEINE_ZEILE, "STW: F3;B2 GRP: A;B MEL: x;y"),
              (EmailResult{.mType = " F3 B2  ", .mMessage = " x;y", .mGruppe = " A,B ", .alert = true}));
    EmailReceive::useEinsatzSeparator.set(true);
    EXPECT_EQ(parse(EmailReceive::mEINE_ZEILE, "MEL: x;y").mMessage, " x y");
    EmailReceive::einsatzSeparator.set("");
    EXPECT_EQ(parse(EmailReceive::mEINE_ZEILE, "STW: F3 MEL: x;y"),
              (EmailResult{.mType = " F3  ", .mMessage = " x;y", .alert = true}));
}

TEST_F(TextLayoutTest, OneLineFailuresEndTheCall)
{
    struct Row {
        const char* name;
        std::vector<SearchCode> words;
        QString text;
        EmailResult want;
    };
    const std::vector<Row> rows{
        {"a code that is not a valid pattern", {{"MEL:", 3}, {"STW(", 1}}, "MEL: Brand\nSTW( F3\nMEL: Keller",
         {.mMessage = " Brand", .alert = true}},
        {"a code that ends its line", {{"MEL:", 3}}, "MEL: Brand\nKeller MEL:\nMEL: Dach",
         {.mMessage = " Brand", .alert = true}},
        {"a value that is all label", {{"STW:", 1}, {"ORT:", 2}}, "STW:ORT:", {.alert = true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has to produce its own log entries, not find those of the row before.
        log->clear();
        setWords(row.words);
        EXPECT_EQ(parse(EmailReceive::mEINE_ZEILE, row.text), row.want);
        EXPECT_TRUE(log->hasStart(Level::Fine, "Parser "));
        EXPECT_TRUE(log->hasStart(Level::Warning, "Parser:"));
    }
}

TEST_F(TextLayoutTest, UtmStepFailsWithoutCoordinates)
{
    Core::convertToUtm.set(true);
    // One mail serves all four layouts: "1" names its line for the fixed-line layout, "MEL:" its
    // label for the others.
    setWords({{"1", 3}, {"MEL:", 3}});
    for (int model : {EmailReceive::mDME_NACHRICHT, EmailReceive::mDME_ALLES, EmailReceive::mEINE_ZEILE,
                      EmailReceive::mDME_NACHRICHT_ZEILE}) {
        SCOPED_TRACE(model);
        log->clear();
        const EmailResult r = parse(model, "MEL: Brand");
        // The failed conversion must not cost the alarm: the message was filled in before and
        // stays in the result.
        EXPECT_TRUE(r.alert);
        EXPECT_FALSE(r.mMessage.isEmpty());
        EXPECT_TRUE(log->hasStart(Level::Warning, "Parser:"));
    }
    // The counterpart with coordinates: type 8 carries the easting and type 9 the northing, and
    // both come back as degrees with four decimals.
    setWords({{"1", 8}, {"2", 9}});
    EXPECT_EQ(parse(EmailReceive::mFESTEZEILE, "412870.06\n5612163.3"),
              (EmailResult{.mLat = "50.6548", .mLong = "7.7674", .alert = true}));
}

} // namespace

// With a main of its own this source is linked as a separate test program.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The value is not zero when a test failed; dropping it would make the program report success.
    return RUN_ALL_TESTS();
}
