// The label-line layouts ILST1 (1), ILST2 (12), LKROS (15) and ILST3 (17): how a line matches,
// the coordinate variants each tries, LKROS's message continuation, ILST3's "<br>" pieces and
// map links, each on small invented mails.
#include "MailTestKit.h"

#include "mail/EmailReceive.h"

using namespace MailTestKit;

namespace {

// Feeds short mails to one layout after another and compares the results, mostly as a whole, so
// that a stray field fails too. A text value keeps the blank behind its label and gets one more at
// its end, so "Ort: Weg 1" gives " Weg 1 "; coordinates get no such blank. Word lists, name lists
// and settings hold for later parses in the same test until they are set again. The log is cleared
// by hand wherever a check must speak for one mail only.
class LineLayoutTest : public MailTest {};

const SearchCode kKeyword{"Stichwort:", SearchCode::scSTICHWORT};
const SearchCode kPlace{"Ort:", SearchCode::scORT};
const SearchCode kMessage{"Meldung:", SearchCode::scNACHRICHT};
const SearchCode kLat{"Lat:", SearchCode::scLat};
const SearchCode kLong{"Lon:", SearchCode::scLong};
// Both coordinates in one value. Which separator cuts it depends on the layout, and a wrong choice
// still gives two plausible pieces, so the tests pin the pieces exactly.
const SearchCode kPair{"Koord:", SearchCode::scKoords};

TEST_F(LineLayoutTest, Ilst1)
{
    // Blank lines and CR vanish before matching, so no value carries a line end. A label must be
    // the first thing on its line here.
    runTable(EmailReceive::mILST1, {
        {"a mail with CR LF and blank lines", {kKeyword, kPlace, kMessage},
         "Stichwort: F3\r\n\r\n\r\nOrt: Weg 1\r\nMeldung: Rauch\r\n",
         {.mType = " F3 ", .mMessage = " Rauch ", .mAdress = " Weg 1 ", .alert = true}},
        {"blanks before the label: no match", {kKeyword}, "  Stichwort: F3", {}},
        {"only a keyword raises the alarm", {kPlace, kMessage}, "Ort: Weg 1\nMeldung: Rauch",
         {.mMessage = " Rauch ", .mAdress = " Weg 1 "}},
        {"no matching line", {kKeyword, kPlace}, "Sehr geehrte Damen und Herren,\nGruß", {}},
    });
}

TEST_F(LineLayoutTest, Ilst2MatchesTrimmedLines)
{
    // The match is made on the trimmed line, but the value is cut from the untrimmed one: "
    // Stichwort: F3" gives two blanks from the front and one from behind the label. "N50,1|E8,2"
    // falls apart at its commas into N50, 1|E8 and 2; the first two are used, without N and E.
    runTable(EmailReceive::mILST2, {
        {"blanks before the label: match, value keeps them", {kKeyword}, "  Stichwort: F3",
         {.mType = "   F3 ", .alert = true}},
        {"a tab before the label", {kPlace}, "\tOrt: Weg 1", {.mAdress = "\t Weg 1 "}},
        {"no pipe variant: a comma split", {kPair}, "Koord:N50,1|E8,2", {.mLat = "50", .mLong = "1|8"}},
        {"blank variant", {kPair}, "Koord: 50,12 8,34", {.mLat = "50,12", .mLong = "8,34"}},
    });
    // This layout doesn't log the pair it found, unlike LKROS and ILST3.
    EXPECT_FALSE(log->hasStart(Level::Finest, "mLat: "));
}

TEST_F(LineLayoutTest, CoordinateVariantsDifferByLayout)
{
    setWords({kPair});
    // Holds a pipe and two commas, so the latitude tells which variant was taken: 50.1 by the
    // pipe, with the comma turned into a point, or 50 by the comma.
    const QString mail = "Koord:N50,1|E8,2";
    EXPECT_EQ(parse(EmailReceive::mILST1, mail).mLat, "50.1"); // pipe first
    EXPECT_EQ(parse(EmailReceive::mLKROS, mail).mLat, "50");   // no pipe
    EXPECT_EQ(parse(EmailReceive::mILST3, mail).mLat, "50.1");
    // Cut at the commas this is 50, 1;8 and 2, hence the odd longitude.
    EXPECT_EQ(parse(EmailReceive::mILST2, "Koord:50,1;8,2").mLong, "1;8"); // no semicolon either
    // Makes sure the line looked for comes from the next mail.
    log->clear();
    parse(EmailReceive::mLKROS, "Koord: 50.1/8.2");
    EXPECT_TRUE(log->has(Level::Finest, "mLat: 50.1 mLong: 8.2"));
}

TEST_F(LineLayoutTest, LkrosMessageContinuation)
{
    const SearchCode group{"Einheiten:", SearchCode::scGRUPPE};
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}});
    // Once a message has begun, a line without a label is added with a blank behind it. A second
    // message label appends its own value with its leading blank, hence the two blanks in " a b  c
    // d ". A line whose word has type 42 is dropped itself, but the message goes on with the line
    // after it.
    runTable(EmailReceive::mLKROS, {
        {"continued up to the next label", {kMessage, kPlace},
         "Meldung: Brand\nim Keller\nOrt: Hauptstr. 1\nZusatz",
         {.mMessage = " Brand im Keller ", .mAdress = " Hauptstr. 1 "}},
        {"lines before the message are dropped", {kMessage}, "Kopfzeile\nMeldung: Brand\nKeller",
         {.mMessage = " Brand Keller "}},
        {"a group line ends it too", {kMessage, group}, "Meldung: Brand\nEinheiten: FW1\nKeller",
         {.mMessage = " Brand ", .mGruppe = "Feuerwehr 1"}},
        {"a second message label continues", {kMessage, kKeyword},
         "Stichwort: B2\nMeldung: a\nb\nMeldung: c\nd",
         {.mType = " B2 ", .mMessage = " a b  c d ", .alert = true}},
        {"a word of unknown type neither ends nor continues", {kMessage, {"X:", 42}},
         "Meldung: a\nX: b\nc", {.mMessage = " a c "}},
    });
    EmailReceive::useEinsatzSeparator.set(true);
    EmailReceive::einsatzSeparator.set(";");
    setWords({kMessage});
    // The separator turns into a blank in the label line and in the continued line alike.
    EXPECT_EQ(parse(EmailReceive::mLKROS, "Meldung: a;b\nc;d").mMessage, " a b c d ");
}

TEST_F(LineLayoutTest, LkrosFixture)
{
    // No word has a vehicle type, so the vehicle is found through its code "RTW" in the name list.
    setWords({{"Einsatzstichwort:", 1}, kMessage, {"Einsatzort:", 2}, {"Koordinaten:", 10},
              {"Alarmierte Einheiten:", 4}});
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}});
    setNames(Core::fahrzeugCodes, {{"RTW", "Rettungswagen"}});
    Core::cobraNull.set(true);
    // The decimal commas of the coordinates stay here, while the pipe variant of other layouts
    // turns them into points.
    EXPECT_EQ(parse(EmailReceive::mLKROS, fixture("lkros/alarm.txt")),
              (EmailResult{.mType = " THL 1 ",
                           .mMessage = " Person in Notlage, Tür verschlossen, Nachbarin hat Schlüssel ",
                           .mAdress = " Am Markt 3 ",
                           .mGruppe = "Feuerwehr 1",
                           .mFhzg = "Rettungswagen",
                           .mLat = "50,6548",
                           .mLong = "7,7674",
                           .alert = true}));
}

TEST_F(LineLayoutTest, Ilst3BrPieces)
{
    // Each line is cut at "<br>" and each piece is matched on its own, at its very start. So "Text
    // Ort: A" and " Ort: B" are passed over and only "Ort: C" counts. Empty pieces are skipped,
    // however many breaks follow each other.
    runTable(EmailReceive::mILST3, {
        {"two pieces", {kKeyword, kPlace}, "Stichwort: F3<br><br>Ort: Hauptstr. 1",
         {.mType = " F3 ", .mAdress = " Hauptstr. 1 ", .alert = true}},
        {"an empty first piece", {kKeyword}, "<br>Stichwort: F3", {.mType = " F3 ", .alert = true}},
        {"three breaks in a row", {kKeyword, kPlace}, "Stichwort: F3<br><br><br>Ort: X<br>",
         {.mType = " F3 ", .mAdress = " X ", .alert = true}},
        {"only breaks", {kKeyword}, "<br><br>\n<br>", {}},
        {"pieces only match at their start", {kPlace}, "Text Ort: A<br> Ort: B<br>Ort: C", {.mAdress = " C "}},
    });
    log->clear();
    setWords({kKeyword});
    parse(EmailReceive::mILST3, "\n<br>Stichwort: F3");
    // Lines are counted before the cut at the breaks, and the empty first one counts too.
    EXPECT_TRUE(log->has(Level::Fine, "mILST3 lines: 2"));
    EXPECT_TRUE(log->has(Level::Fine, "line1 empty"));
    EXPECT_TRUE(log->has(Level::Finest, "line empty"));
    // The piece is logged alone, without the break in front of it.
    EXPECT_TRUE(log->has(Level::Finest, "Stichwort: F3"));
}

TEST_F(LineLayoutTest, Ilst3MapLink)
{
    // The numbers stand both in the address, with a comma, and in the link text, with a blank.
    const QString link = R"(<html><a href="https://maps.google.com/maps?q=50.1,8.2" target="_blank">50.1 8.2</a></html>)";
    setWords({kLat, kLong, kPair});
    struct Row {
        const char* name;
        QString line;
        QString lat, lon;
        // True where the link text is not exactly two parts; the line then gives a warning and
        // leaves the coordinates as they were.
        bool warned;
    };
    // In the last row no map link is recognised and the slash cuts the value: the longitude runs
    // up to the next slash and so ends in "https:".
    const std::vector<Row> rows{
        {"link behind the label", "Koord: " + link, "50.1", "8.2", false},
        {"link right at the label", "Koord:" + link, "50.1", "8.2", false},
        {"three parts", R"(Koord:<html><a href="https://maps.google.com/?q=1" target="_blank">50.1 8.2 x</a></html>)",
         "1", "2", true},
        {"one part", R"(Koord:<html><a href="https://maps.google.com/?q=1" target="_blank">50.1</a></html>)", "1", "2",
         true},
        {"another host: the other variants", "Koord:50.1/8.2 https://maps.example.org", "50.1", "8.2 https:", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Otherwise a warning from an earlier row could pass for one of this row.
        log->clear();
        // Sets 1 and 2 beforehand, so a link that fails shows as old values kept, not as empty
        // fields.
        const EmailResult r = parse(EmailReceive::mILST3, "Lat:1<br>Lon:2<br>" + row.line);
        EXPECT_EQ(r.mLat, row.lat);
        EXPECT_EQ(r.mLong, row.lon);
        EXPECT_EQ(log->has(Level::Warning, "Fehler bei der Koordinaten Auswertung: " + row.line), row.warned);
        // Logged for failed links as well, then with the old pair 1 and 2.
        EXPECT_TRUE(log->has(Level::Finest, "mLat: " + row.lat + " mLong: " + row.lon));
    }

    // The prefix is a setting; an empty one never takes the map-link variant.
    EmailReceive::mapLinkPrefix.set("https://www.openstreetmap.org");
    const QString osm = R"(Koord:<html><a href="https://www.openstreetmap.org/#map=17/50.3/8.4" target="_blank">50.3 8.4</a></html>)";
    EXPECT_EQ(parse(EmailReceive::mILST3, osm).mLong, "8.4");
    EmailReceive::mapLinkPrefix.set("");
    // Only says that the link text was not used; what the other variants make of this line is left
    // open.
    EXPECT_NE(parse(EmailReceive::mILST3, osm).mLong, "8.4");
}

TEST_F(LineLayoutTest, Ilst3Fixture)
{
    // Only a vehicle type is given for the units; the names found are joined by a comma without a
    // blank.
    setWords({kKeyword, kPlace, kMessage, {"Einheiten:", SearchCode::scFAHRZEUG}, {"Koordinaten:", 10}});
    setNames(Core::fahrzeugCodes, {{"LF", "LF 20 Musterstadt"}, {"DLK", "Drehleiter"}});
    EXPECT_EQ(parse(EmailReceive::mILST3, fixture("ilst3/alarm.txt")),
              (EmailResult{.mType = " B3 Brand Wohnhaus ",
                           .mMessage = " Rauch aus Fenster ",
                           .mAdress = " Hauptstr. 12 ",
                           .mFhzg = "LF 20 Musterstadt,Drehleiter",
                           .mLat = "50.6548",
                           .mLong = "7.7674",
                           .alert = true}));
}

TEST_F(LineLayoutTest, AlertOnlyByKeywordOrAllEmails)
{
    setWords({kPlace});
    for (int model : {EmailReceive::mILST1, EmailReceive::mILST2, EmailReceive::mLKROS, EmailReceive::mILST3}) {
        SCOPED_TRACE(model);
        // The round before left this on, so each layout must switch it off first.
        EmailReceive::allEmails.set(false);
        EXPECT_FALSE(parse(model, "Ort: Weg 1\nHallo").alert);
        EmailReceive::allEmails.set(true);
        // No word matches, so the alarm is the only thing set in the whole result.
        EXPECT_EQ(parse(model, "Hallo"), EmailResult{.alert = true});
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Any failed test makes the exit code non-zero.
    return RUN_ALL_TESTS();
}
