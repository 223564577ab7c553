// The labelled line layouts Lux Zeile (8), Erfurt (9) and Karlsruhe (11): how a line matches,
// where the value stands, the differences from the standard value rules, Lux Zeile's degrees
// and its early end, Erfurt's next-line words and Karlsruhe's remarks block.
#include "MailTestKit.h"

#include "mail/EmailReceive.h"

using namespace MailTestKit;

namespace {

// Runs small invented mails through one layout at a time and compares the whole result, so a field
// filled by mistake fails as much as a missing one. The word list decides which lines are read,
// the name lists turn codes into names, and both must be set before the parse, as must the
// settings. Lux Zeile raises the alarm without a keyword too, while in the Erfurt and Karlsruhe
// tables a place or a message alone leaves it off. The log is asked where the fields can't show
// how a parse ended.
class LabelledLayoutTest : public MailTest {
protected:
    bool failed() const { return log->hasStart(Level::Warning, "Parser:"); }
};

// The type decides which field a value goes to. Tables below also write it as a plain number: 1
// type, 2 address, 3 message, 4 groups, 8 latitude, 9 longitude, 10 both coordinates in one value.
const SearchCode kKeyword{"Stichwort:", SearchCode::scSTICHWORT};
const SearchCode kPlace{"Einsatzort", SearchCode::scORT};
const SearchCode kMessage{"Meldung:", SearchCode::scNACHRICHT};

TEST_F(LabelledLayoutTest, LuxLine)
{
    // No names are set in this test, so these two types take the line as it stands instead of
    // looking up codes: "FW 1,FW 2" becomes "FW1,FW2".
    const SearchCode units{"Einheiten:", SearchCode::scGRUPPE_GANZ};
    const SearchCode vehicles{"Fahrzeuge:", SearchCode::scFAHRZEUG_GANZ};
    // Degrees stand on the label line itself: 51°30'15" gives 51 + 30/60 + 15/3600 =
    // 51.50416666666667. The line below is therefore still free to be a label, as "Stichwort:" is
    // in the degrees row.
    const SearchCode lat{"Breite:", SearchCode::scLat};
    const SearchCode lon{"Laenge:", SearchCode::scLong};
    EmailReceive::allEmails.set(true); // plays no part here
    // A label line hands the next line over as the value and that line is not matched again, so
    // "Meldung: Rauch" below "Meldung:" stays whole. Coordinates that can't be read leave their
    // field empty but keep the alarm. The row with the indented label expects no alarm although
    // allEmails is on.
    runTable(EmailReceive::mLUX_ZEILE, {
        {"the value on the next line, not examined itself", {kKeyword, kMessage},
         "Stichwort:\nB3 Brand\nMeldung:\nMeldung: Rauch", {.mType = "B3 Brand ", .mMessage = "Meldung: Rauch", .alert = true}},
        {"only at the line's start", {kKeyword}, " Stichwort:\nB3", {}},
        {"whole units: Separator as a comma, no white space", {units, vehicles},
         "Einheiten:\nFW 1,FW 2\nFahrzeuge:\nLF\t20, DLK", {.mGruppe = "FW1,FW2", .mFhzg = "LF20,DLK", .alert = true}},
        {"messages joined by msgSep, separator as a blank", {kMessage},
         "Meldung:\nRauch,Keller\nMeldung:\nGas", {.mMessage = "Rauch Keller<br>Gas", .alert = true}},
        {"no zero stripping, no group search", {{"Ort:", 2}, {"Zug:", 4}},
         "Ort:\nWeg 0012\nZug:\nLF", {.mAdress = "Weg 0012 ", .alert = true}},
        {"degrees on the label line; the next line read as usual", {lat, kKeyword, lon},
         "Breite:51°30'15\"\nStichwort:\nB3\nLaenge:7°5'0\"\nx",
         {.mType = "B3 ", .mLat = "51.50416666666667", .mLong = "7.083333333333333", .alert = true}},
        {"no degree sign: nothing", {lat}, "Breite:51.5\nx", {.alert = true}},
        {"a blank before the degrees: unreadable", {lat}, "Breite: 51°30'15\"\nx", {.alert = true}},
        {"no double quote behind the seconds", {lat}, "Breite:51°30'15''\nx", {.alert = true}},
    });
    EXPECT_TRUE(log->hasStart(Level::Warning, "Lat e: "));
    EXPECT_TRUE(log->hasStart(Level::Fine, "CoordsLat Start:Breite:51°30'15\""));
    // Unreadable degrees cost only their own field; they don't count as a failed parse.
    EXPECT_FALSE(failed());
}

TEST_F(LabelledLayoutTest, LuxLineEnds)
{
    // On for both tables, so that a skipped conversion can be told from one that is switched off.
    Core::convertToUtm.set(true);
    // 412870°0'0" works out as 412870 + 0/60 + 0/3600 = 412870.0, a number that a conversion would
    // not leave standing. The "F9" behind the Transportziel line is not read, or it would show in
    // the type.
    runTable(EmailReceive::mLUX_ZEILE, {
        {"Transportziel ends the call: no UTM step", {kKeyword, {"Breite:", 8}},
         "Stichwort:\nB3\nBreite:412870°0'0\"\nTransportziel: Klinikum\nStichwort:\nF9",
         {.mType = "B3 ", .mLat = "412870.0", .alert = true}},
    });
    EXPECT_FALSE(failed());
    // With no line behind the label the parse fails, and even a latitude on the label line is
    // lost, while the type read before stays. This is why coordinate rows in the other tables end
    // with a spare "x" line.
    runTable(EmailReceive::mLUX_ZEILE, {
        {"a label on the last line fails, coordinates too", {kKeyword, {"Breite:", 8}}, "Stichwort:\nB3\nBreite:51°0'0\"",
         {.mType = "B3 ", .alert = true}},
    });
    EXPECT_TRUE(failed());
}

TEST_F(LabelledLayoutTest, Erfurt)
{
    // The mark "+1!" is not part of the text looked for: the word matches "Einsatzort" and takes
    // the line below. Unlike in Lux Zeile that line is matched as well, so "Stichwort: B3" fills
    // both the address and the type.
    const SearchCode nextLine{"+1!Einsatzort", SearchCode::scORT};
    // "50,1 8,2" has a blank and two commas and is cut at the blank. "N 50.1, E8.2" is cut at its
    // comma, loses N and E and keeps the blanks. "50.1 8.2" fits neither and leaves both fields
    // empty.
    const SearchCode pair{"Koord:", SearchCode::scKoords};
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}});
    runTable(EmailReceive::mERFURT, {
        {"a next-line word; its value line is examined too", {kKeyword, nextLine},
         "Einsatzort\nStichwort: B3", {.mType = " B3 ", .mAdress = "Stichwort: B3 ", .alert = true}},
        {"next-line value", {nextLine}, "Einsatzort\nHauptstr. 1", {.mAdress = "Hauptstr. 1 "}},
        {"the blank behind the label stays", {kKeyword}, "Stichwort: B3", {.mType = " B3 ", .alert = true}},
        {"a next-line label on the last line", {nextLine, kKeyword}, "Stichwort: B3\nEinsatzort", {.mType = " B3 ", .alert = true}},
        {"groups searched in the value line", {{"+1!Einheiten", 4}}, "Einheiten FW2\nFW1", {.mGruppe = "Feuerwehr 1"}},
        {"blank variant needs two commas", {pair}, "Koord: 50,1 8,2", {.mLat = "50,1", .mLong = "8,2"}},
        {"comma variant, pieces untrimmed", {pair}, "Koord:N 50.1, E8.2", {.mLat = " 50.1", .mLong = " 8.2"}},
        {"no variant", {pair}, "Koord: 50.1 8.2", {}},
    });
    // A next-line label at the end of the mail has no value to take; it is noted and the type read
    // before it is kept.
    EXPECT_TRUE(log->has(Level::Fine, "+1 on last element"));
    EXPECT_TRUE(log->has(Level::Warning, "Koords: weder , / noch \\ gefunden!"));
    EXPECT_TRUE(log->has(Level::Fine, "Erfurt done"));
    log->clear();
    // Takes the leading zeros off house numbers: "0012" comes out as "12".
    Core::cobraNull.set(true);
    Core::convertToUtm.set(true);
    // The word list below has no keyword, so the alarm can only come from this setting.
    EmailReceive::allEmails.set(true);
    setWords({kPlace, {"Lat:", 8}, {"Lon:", 9}});
    // "Alarm FW1" matches no search word, so the group can only come from the search over the
    // whole text. The two UTM numbers leave as degrees, 50.6548 and 7.7674.
    EXPECT_EQ(parse(EmailReceive::mERFURT, "Alarm FW1\nEinsatzort Weg 0012\n\nLat:412870.06\nLon:5612163.3"),
              (EmailResult{.mAdress = " Weg 12 ", .mGruppe = "Feuerwehr 1", .mLat = "50.6548", .mLong = "7.7674", .alert = true}))
        << "whole-text search and UTM step at the end";
}

TEST_F(LabelledLayoutTest, Karlsruhe)
{
    // For text values the code is cut out, then the colon, and the ends are trimmed. Coordinates
    // skip the colon step: "Koord" leaves ": N50,1/E8,2", the blank with two commas wins over the
    // slash, and the pieces are ":" and "N50,1/E8,2", the second losing only its E. Inside a
    // remarks block labels are plain text, and nothing behind the closing line is read.
    runTable(EmailReceive::mKARLSRUHE, {
        {"the colon behind the label goes", {{"Einsatzstichwort", 1}}, "Einsatzstichwort : B3 Brand",
         {.mType = "B3 Brand ", .alert = true}},
        {"the code goes wherever it stands, then the first colon", {{"Stichwort", 1}}, "Alarm-Stichwort: B3",
         {.mType = "Alarm-B3 ", .alert = true}},
        {"messages end with msgSep", {{"Meldung", 3}}, "Meldung: Rauch\nMeldung:\tGas", {.mMessage = "Rauch<br>Gas<br>"}},
        {"the remarks block up to the closing line", {{"Meldung", 3}},
         "BEMERKUNG\nZufahrt über Hof\nMeldung: nicht gelesen\nAlarmmail der ILS Karlsruhe\nMeldung: danach",
         {.mMessage = QString::fromUtf8("Zufahrt über Hof<br>Meldung: nicht gelesen<br>")}},
        {"a block without its closing line runs to the end", {{"BEMERKUNG", 3}},
         "BEMERKUNG: Hund im Hof\nTor offen", {.mMessage = "Hund im Hof<br>Tor offen<br>"}},
        {"coordinates untrimmed", {{"Koord:", 10}}, "Koord: N50.1 / E8.2", {.mLat = " 50.1 ", .mLong = " 8.2"}},
        {"a blank and two commas", {{"Koord", 10}}, "Koord: N50,1/E8,2", {.mLat = ":", .mLong = "N50,1/8,2"}},
    });
    // The line matches no word in the row that knows only "Meldung", yet it opens the block.
    EXPECT_TRUE(log->has(Level::Fine, "BEMERKUNG doesnt start with Meldung"));
    EXPECT_FALSE(failed());
}

TEST_F(LabelledLayoutTest, KarlsruheEnds)
{
    setNames(Core::fahrzeugCodes, {{"LF", "LF 20"}});
    Core::convertToUtm.set(true);
    setWords({{"Stichwort", 1}});
    // "LF" stands inside the remarks and no search word asks for vehicles, so the whole-text
    // search must have found it.
    EXPECT_EQ(parse(EmailReceive::mKARLSRUHE, "Stichwort: B3\nBEMERKUNG\nmit LF\nAlarmmail der ILS Karlsruhe"),
              (EmailResult{.mType = "B3 ", .mMessage = "mit LF<br>", .mFhzg = "LF 20", .alert = true}))
        << "closing line: whole-text search, no UTM step";
    // Has to be asked before the next mail, which is expected to fail.
    EXPECT_FALSE(failed());
    parse(EmailReceive::mKARLSRUHE, "Stichwort: B3\nBEMERKUNG\nmit LF");
    EXPECT_TRUE(failed()) << "no closing line: the UTM step runs (and has nothing to convert)";
}

TEST_F(LabelledLayoutTest, Fixtures)
{
    // Type 6 takes the units as written, so "HLF1,DLK2" needs no name list.
    setWords({{"Einsatz:", 1}, {"Adresse:", 2}, {"Info:", 3}, {"Latitude:", 8}, {"Longitude:", 9}, {"Einheiten:", 6}});
    EXPECT_EQ(parse(EmailReceive::mLUX_ZEILE, fixture("luxzeile/alarm.txt")),
              (EmailResult{.mType = "INCSUP Feuer Wohnhaus ",
                           .mMessage = "Rauch im 1. OG<br>Personen vermisst",
                           .mAdress = "Rue Principale 12 ",
                           .mGruppe = "HLF1,DLK2",
                           .mLat = "49.611111111111114",
                           .mLong = "6.116666666666666",
                           .alert = true}));

    Core::cobraNull.set(true);
    setNames(Core::gruppeCodes, {{"EF 1", "LZ Erfurt 1"}, {"EF 3", "LZ Erfurt 3"}});
    // The address comes from the line below its label and so has no blank in front, while the
    // type, cut from its label line, keeps one.
    setWords({{"Einsatzstichwort:", 1}, {"+1!Einsatzort", 2}, {"Einsatzmittel:", 4}, {"Koordinaten:", 10}});
    EXPECT_EQ(parse(EmailReceive::mERFURT, fixture("erfurt/alarm.txt")),
              (EmailResult{.mType = " B 2 Brand Keller ",
                           .mAdress = "Erfurt, Anger 12 ",
                           .mGruppe = "LZ Erfurt 1,LZ Erfurt 3",
                           .mLat = "50,9780",
                           .mLong = "11,0290",
                           .alert = true}));

    setNames(Core::gruppeCodes, {{"KA 1/44", "LF Karlsruhe"}});
    setNames(Core::fahrzeugCodes, {{"KA 1/33", "DLK Karlsruhe"}});
    // No word for messages is set: the message in the result comes from the remarks block alone.
    setWords({{"Einsatzstichwort", 1}, {"Einsatzort", 2}, {"Einsatzmittel", 4}});
    EXPECT_EQ(parse(EmailReceive::mKARLSRUHE, fixture("karlsruhe/alarm.txt")),
              (EmailResult{.mType = "THL 2 - VU eingeklemmt ",
                           .mMessage = QString::fromUtf8("Zufahrt über Hof<br>Zwei PKW beteiligt<br>"),
                           .mAdress = "Karlsruhe, Kaiserstr. 12 ",
                           .mGruppe = "LF Karlsruhe",
                           .mFhzg = "DLK Karlsruhe",
                           .alert = true}));
    EXPECT_FALSE(failed());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The exit code is 0 only if all tests passed, which is what a test runner goes by.
    return RUN_ALL_TESTS();
}
