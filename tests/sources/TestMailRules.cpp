// The rules every mail layout shares, seen through the evaluator's entry: separator, value rules
// per search-word type, zero stripping, coordinate pairs, whole-text search, the UTM step, the
// model dispatch and the failure path.
#include "MailTestKit.h"

#include "mail/EmailReceive.h"

#include <atomic>
#include <thread>

using namespace MailTestKit;

namespace {

// Feeds short mail texts to the evaluator and compares the result it fills, together with the log
// lines that show which path was taken. Search words, group and vehicle names and switches are
// global state, set before each parse. The evaluator gives each line to the search words it starts
// with, then may search the whole text for names and convert the coordinates. It adds to the
// result it is handed, so the parts of one mail build up in one object.
class MailRulesTest : public MailTest {};

// Groups and vehicles have two types each. The plain one looks codes up in the name list, so
// "Alarm: FW1" gives the name stored for FW1; the GANZ one takes the text behind the label as it
// stands.
const std::vector<SearchCode> kLabels{
    {"Stichwort:", SearchCode::scSTICHWORT}, {"Ort:", SearchCode::scORT},
    {"Meldung:", SearchCode::scNACHRICHT},   {"Alarm:", SearchCode::scGRUPPE},
    {"Einheit:", SearchCode::scFAHRZEUG},    {"Gruppen:", SearchCode::scGRUPPE_GANZ},
    {"Fahrzeuge:", SearchCode::scFAHRZEUG_GANZ}, {"Lat:", SearchCode::scLat},
    {"Lon:", SearchCode::scLong},             {"Koord:", SearchCode::scKoords},
};

TEST_F(MailRulesTest, EveryTypeFillsItsField)
{
    setWords(kLabels);
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}, {"FW2", "Feuerwehr 2"}});
    setNames(Core::fahrzeugCodes, {{"LF", "Löschfahrzeug"}});
    const EmailResult r = parse(EmailReceive::mILST1,
        "Stichwort: B3\nOrt: Hauptstr. 1\nMeldung: Brand im Keller\nAlarm: FW2 und FW1\nEinheit: LF 20\n"
        "Gruppen: Zug 1\nFahrzeuge: HLF\nLat: 50.1 \nLon:8.2\n");
    // Text values keep the blank behind the label and get one appended, so "Stichwort: B3" gives "
    // B3 ". Coordinates get none: "Lon:8.2" stays "8.2", and the blanks of " 50.1 " come from the
    // mail. Names follow the order of the name list, not of the mail, so "FW2 und FW1" gives
    // Feuerwehr 1 first; the text from "Gruppen:" is joined on with a comma.
    EXPECT_EQ(r, (EmailResult{.mType = " B3 ", .mMessage = " Brand im Keller ", .mAdress = " Hauptstr. 1 ",
                              .mGruppe = "Feuerwehr 1,Feuerwehr 2, Zug 1", .mFhzg = "Löschfahrzeug, HLF",
                              .mLat = " 50.1 ", .mLong = "8.2", .alert = true}));
}

TEST_F(MailRulesTest, SeparatorOnOffAndEmpty)
{
    setWords(kLabels);
    struct Row {
        const char* name;
        bool use;
        QString sep;
        EmailResult want;
    };
    const QString mail = "Stichwort: B3,Brand\nOrt: Weg,1\nMeldung: a,b\nGruppen: Zug 1,Zug 2";
    // The separator becomes a blank in keyword, message and address, but a comma in the group
    // text. With "Zug" as separator, " Zug 1,Zug 2" therefore turns into " , 1,, 2", while the
    // other fields, which do not contain it, keep their commas.
    const std::vector<Row> rows{
        {"off: commas stay", false, ",",
         {.mType = " B3,Brand ", .mMessage = " a,b ", .mAdress = " Weg,1 ", .mGruppe = " Zug 1,Zug 2", .alert = true}},
        {"on", true, ",",
         {.mType = " B3 Brand ", .mMessage = " a b ", .mAdress = " Weg 1 ", .mGruppe = " Zug 1,Zug 2", .alert = true}},
        {"on, another text", true, "Zug",
         {.mType = " B3,Brand ", .mMessage = " a,b ", .mAdress = " Weg,1 ", .mGruppe = " , 1,, 2", .alert = true}},
        {"on, empty text means none", true, "",
         {.mType = " B3,Brand ", .mMessage = " a,b ", .mAdress = " Weg,1 ", .mGruppe = " Zug 1,Zug 2", .alert = true}},
        {"off: only the stand-in text is replaced", false, "",
         {.mType = " B3,Brand ", .mMessage = " a,b ", .mAdress = " Weg,1 ", .mGruppe = " Zug 1,Zug 2", .alert = true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EmailReceive::useEinsatzSeparator.set(row.use);
        EmailReceive::einsatzSeparator.set(row.sep);
        EXPECT_EQ(parse(EmailReceive::mILST1, mail), row.want);
    }
    EmailReceive::useEinsatzSeparator.set(false);
    // With the separator off, one fixed text is still replaced by a blank. Here it ends before the
    // last letter, so x, a blank, y and the appended blank remain.
    EXPECT_EQ(parse(EmailReceive::mILST1, "Meldung: x!%$&$dkdiy").mMessage, " x y ");
}

TEST_F(MailRulesTest, LabelLinesMatchAndAccumulate)
{
    // LF is a group code here so that one row can find it inside a label: once "Einheit LF" is cut
    // off, only " 20" would be left to search.
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}, {"LF", "Löschzug"}});
    // Every search word that fits gets the line, not just the first or the longest: "Stichwort:
    // B3" gives the keyword " B3 " and, through "Stichwort: B", the message "3 ". In these rows a
    // keyword line sets the alert; an address or a group alone does not.
    runTable(EmailReceive::mILST1, {
        {"two search words, one a prefix of the other",
         {{"Stichwort:", 1}, {"Stichwort: B", 3}}, "Stichwort: B3",
         {.mType = " B3 ", .mMessage = "3 ", .alert = true}},
        {"a group found in two lines is added twice",
         {{"Alarm:", 4}}, "Alarm: FW1\nAlarm: FW1",
         {.mGruppe = "Feuerwehr 1,Feuerwehr 1"}},
        {"groups are searched in the whole line, label included",
         {{"Einheit LF", 4}}, "Einheit LF 20",
         {.mGruppe = "Löschzug"}},
        {"the code is removed wherever it stands",
         {{"Ort:", 2}}, "Ort: Weg 1 (Ort: Hof)",
         {.mAdress = " Weg 1 ( Hof) "}},
        {"matching is case-sensitive and at the line's start",
         {{"Stichwort:", 1}}, "stichwort: B3\nDer Stichwort: B3",
         {}},
        {"types outside 1 to 10 are ignored",
         {{"Stichwort:", 11}, {"Stichwort:", 0}}, "Stichwort: B3", {}},
    });
}

TEST_F(MailRulesTest, CobraNullTable)
{
    setWords({{"Ort:", SearchCode::scORT}});
    struct Row {
        QString line, on, off;
    };
    // Zeros go as long as another digit follows them, and not only at the start of a number:
    // "0012" becomes "12", "100" becomes "10" and "5.000" becomes "5.0". A single last zero stays,
    // as in "10" and "0".
    const std::vector<Row> rows{
        {"Ort:Hauptstr. 0012", "Hauptstr. 12 ", "Hauptstr. 0012 "},
        {"Ort:Weg 10", "Weg 10 ", "Weg 10 "},
        {"Ort:Weg 100", "Weg 10 ", "Weg 100 "},
        {"Ort:10.000", "1 ", "10.000 "},
        {"Ort:Weg 5.000", "Weg 5.0 ", "Weg 5.000 "}, // the zero run goes first, so no ".000" is left
        {"Ort:0", "0 ", "0 "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        // Each line runs with the switch on and off, so the second result shows the plain value
        // with nothing but the closing blank added.
        Core::cobraNull.set(true);
        EXPECT_EQ(parse(EmailReceive::mILST1, row.line).mAdress, row.on);
        Core::cobraNull.set(false);
        EXPECT_EQ(parse(EmailReceive::mILST1, row.line).mAdress, row.off);
    }
}

TEST_F(MailRulesTest, CoordinateVariantsInLayoutOrder)
{
    // Model 1 tries pipe, semicolon, blank, comma, slash, backslash.
    setWords({{"Lon:", SearchCode::scLong}, {"K:", SearchCode::scKoords}});
    struct Row {
        QString value, lat, lon;
        QString warning; // start of the warning expected, "" for none
    };
    // The blank, like the semicolon, counts as a separator only beside two commas. "50,12 8,34" is
    // split there and keeps its commas, while "N50.12, E8.34" is left to the comma step, which
    // also drops the letters. The pipe comes first, or "50,1|8,2" would be cut at a decimal comma.
    const std::vector<Row> rows{
        {"50,1234;8,5678", "50.1234", "8.5678", ""},
        {"50,12 8,34", "50,12", "8,34", ""},
        {"N50.12, E8.34", "50.12", "8.34", ""},
        {"N50,12|E8,34", "50.12", "8.34", ""},
        {" 50.1|8.2 ", "50.1", "8.2", ""},
        {"50,1|8,2", "50.1", "8.2", ""},        // pipe before comma
        {"50.1/8.2", "50.1", "8.2", ""},
        {"N 50.1 \\ E 8.2", "50.1", "8.2", ""},
        {" 50,12 8,34", "50,12", "8,34", ""},   // the blank behind a label is no piece
        {"50.1;8.2", "", "7.0", "Koords: weder , / noch \\ gefunden!"}, // semicolon needs two commas
        {"50.12 8.34", "", "7.0", "Koords: weder , / noch \\ gefunden!"},
        {"50.1,", "50.1", "7.0", "Koords:"},
        {",", "", "7.0", "Koords:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.toStdString());
        log->clear();
        // The "Lon:" line fills the longitude first, so a failed pair shows what it left alone.
        // "50.1," sets the latitude and then fails, which leaves 7.0 as the longitude.
        const EmailResult r = parse(EmailReceive::mILST1, "Lon:7.0\nK:" + row.value);
        EXPECT_EQ(r.mLat, row.lat);
        EXPECT_EQ(r.mLong, row.lon);
        if (row.warning.isEmpty())
            EXPECT_TRUE(log->messages(Level::Warning).isEmpty()) << log->messages(Level::Warning).join('|').toStdString();
        else
            EXPECT_TRUE(log->hasStart(Level::Warning, row.warning)) << log->messages(Level::Warning).join('|').toStdString();
        EXPECT_TRUE(log->has(Level::Finest, "mLat: " + row.lat + " mLong: " + row.lon));
    }
}

TEST_F(MailRulesTest, WholeTextSearch)
{
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}, {"FW2", "Feuerwehr 2"}});
    setNames(Core::fahrzeugCodes, {{"DLK", "Drehleiter"}});
    setWords({{"Alarm:", SearchCode::scGRUPPE}});
    const QString mail = "Einsatz für FW2\nund FW1 mit DLK";

    // No line starts with the search word, so both fields come from the search through the whole
    // text. Names found this way do not set the alert.
    EXPECT_EQ(parse(EmailReceive::mILST1, mail), (EmailResult{.mGruppe = "Feuerwehr 1,Feuerwehr 2", .mFhzg = "Drehleiter"}));
    EXPECT_TRUE(log->has(Level::Fine, "gestartet..."));
    EXPECT_TRUE(log->has(Level::Finest, "...beendet!"));

    log->clear();
    // Groups and vehicles are guarded separately. The labelled line has already given FW2, so FW1
    // in the second line is not added, while the vehicles are still empty and are searched.
    const EmailResult found = parse(EmailReceive::mILST1, "Alarm: FW2\nFW1 DLK");
    EXPECT_EQ(found.mGruppe, "Feuerwehr 2");
    EXPECT_EQ(found.mFhzg, "Drehleiter");
    EXPECT_TRUE(log->has(Level::Info, "Suchmodus zwar ganze Nachricht, aber Gruppen schon gefunden."));

    log->clear();
    // Mode 2 turns the whole-text search off, so the same mail now yields nothing.
    Core::suchModus.set(2);
    EXPECT_EQ(parse(EmailReceive::mILST1, mail), EmailResult{});
    EXPECT_TRUE(log->has(Level::Fine, "Suchmodus nicht ganze Nachricht"));
    EXPECT_FALSE(log->has(Level::Finest, "...beendet!"));

    // Called on its own, with vehicles already given.
    Core::suchModus.set(1);
    EmailResult r{.mFhzg = "HLF"};
    EmailReceive::searchAllover(mail, r);
    EXPECT_EQ(r, (EmailResult{.mGruppe = "Feuerwehr 1,Feuerwehr 2", .mFhzg = "HLF"}));
    EXPECT_TRUE(log->has(Level::Info, "Suchmodus zwar ganze Nachricht, aber Fahrzeuge schon gefunden."));
}

TEST_F(MailRulesTest, UtmStep)
{
    // The latitude field first takes the easting and the longitude field the northing; the
    // conversion then overwrites both with degrees.
    setWords({{"Rechts:", SearchCode::scLat}, {"Hoch:", SearchCode::scLong}, {"Stichwort:", 1}});
    const QString mail = "Stichwort: B1\nRechts: 412870.06 \nHoch:5612163.3";

    EXPECT_EQ(parse(EmailReceive::mILST1, mail).mLat, " 412870.06 ");
    Core::convertToUtm.set(true);
    // The blanks around 412870.06 do not disturb the conversion, and the keyword passes through it
    // unchanged.
    const EmailResult r = parse(EmailReceive::mILST1, mail);
    EXPECT_EQ(r.mLat, "50.6548");
    EXPECT_EQ(r.mLong, "7.7674");
    EXPECT_EQ(r.mType, " B1 ");

    // No coordinates: the step fails by the failure path, the rest stays.
    log->clear();
    const EmailResult none = parse(EmailReceive::mILST1, "Stichwort: B1");
    EXPECT_EQ(none, (EmailResult{.mType = " B1 ", .alert = true}));
    EXPECT_TRUE(log->hasStart(Level::Fine, "Parser "));
    EXPECT_TRUE(log->hasStart(Level::Warning, "Parser:"));

    log->clear();
    // The northing has a letter l among its digits, so it is no number. The conversion fails and
    // the field keeps the text it had.
    EXPECT_EQ(parse(EmailReceive::mILST1, "Rechts: 412870.06\nHoch: 56l2163").mLong, " 56l2163");
    EXPECT_TRUE(log->hasStart(Level::Warning, "Parser:"));
}

TEST_F(MailRulesTest, ModelsWithoutLayout)
{
    setWords(kLabels);
    for (int model : {0, 5, 18, -1}) {
        SCOPED_TRACE(model);
        log->clear();
        // The round before left the conversion on. It must be off here, or its failure on empty
        // coordinates would log the "Parser:" warning that is expected to be absent.
        Core::convertToUtm.set(false);
        EXPECT_EQ(parse(model, "Stichwort: B3"), EmailResult{});
        EXPECT_TRUE(log->has(Level::Warning,
                             "Konnte E-Mail nicht Auswerten, da Auswertungsmodell unbekannt: " + QString::number(model)));
        EXPECT_FALSE(log->hasStart(Level::Warning, "Parser:"));
        Core::convertToUtm.set(true);
        // An unknown model does not end the evaluation: the conversion still runs, finds no
        // coordinates and takes the failure path.
        EXPECT_EQ(parse(model, "Stichwort: B3"), EmailResult{});
        EXPECT_TRUE(log->hasStart(Level::Warning, "Parser:"));
    }
}

TEST_F(MailRulesTest, EmptyTextAndAllEmails)
{
    setWords(kLabels);
    EXPECT_EQ(parse(EmailReceive::mILST1, ""), EmailResult{});
    EXPECT_TRUE(log->has(Level::Fine, "line empty"));
    EXPECT_TRUE(log->has(Level::Finest, "1 parser started: "));

    EmailReceive::allEmails.set(true);
    log->clear();
    // The alert is set although no search word fits; the fields stay empty.
    EXPECT_EQ(parse(EmailReceive::mILST1, "Guten Tag"), EmailResult{.alert = true});
    EXPECT_TRUE(log->has(Level::Fine, "AllEmails = true => alert = true!"));
}

TEST_F(MailRulesTest, PartsOfOneMailAccumulate)
{
    setWords(kLabels);
    EmailResult r;
    Core::emailModell.set(EmailReceive::mILST1);
    EmailReceive::parser("Stichwort: B3\nMeldung: Brand", r);
    EmailReceive::parser("Hallo", r); // a part without search words leaves the alert set
    EmailReceive::parser("Stichwort: B3<br>\nMeldung: Keller", r);
    // The double blank in the keyword is the closing blank of the first part followed by the
    // leading blank of the third. This layout leaves the "<br>" in the value.
    EXPECT_EQ(r, (EmailResult{.mType = " B3  B3<br> ", .mMessage = " Brand  Keller ", .alert = true}));

    r.clear();
    EXPECT_EQ(r, EmailResult{});
    // QString treats null and empty as equal, so the comparison above cannot tell them apart and
    // isNull has to be asked.
    EXPECT_FALSE(r.mLat.isNull()); // an empty coordinate, not an absent one
    EXPECT_FALSE(r.mType.isNull());
}

TEST_F(MailRulesTest, EntriesWithoutCodeAreSkipped)
{
    // Every line starts with the empty text, so a search word without a code would fit all lines
    // if it were not skipped.
    setWords({{"", SearchCode::scSTICHWORT}, {QString(), SearchCode::scGRUPPE}, {"Ort:", SearchCode::scORT}});
    setNames(Core::gruppeCodes, {{"", "Alle"}, {"FW1", "Feuerwehr 1"}});
    setNames(Core::fahrzeugCodes, {{QString(), "Jedes"}});
    EXPECT_EQ(parse(EmailReceive::mILST1, "Ort: Weg 1\nFW1"), (EmailResult{.mAdress = " Weg 1 ", .mGruppe = "Feuerwehr 1"}));
    // One warning for each entry without a code: two search words, one group and one vehicle.
    EXPECT_EQ(log->messages(Level::Warning).size(), 4);
}

TEST_F(MailRulesTest, ReceiversOnSeveralThreadsWhileListsChange)
{
    Core::emailModell.set(EmailReceive::mILST1);
    setWords({{"Stichwort:", 1}});
    Core::logger()->setLevel(Level::Info); // keep the capture small
    // Atomic because several receiver threads may set it at once.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> receivers;
    for (int t = 0; t < 4; ++t)
        receivers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                EmailResult r;
                EmailReceive::parser(QStringLiteral("Stichwort: B3,X\nOrt: Weg"), r);
                // "Stichwort:" is in every list that is set, so a parse without an alert would
                // have seen a list half changed. The separator may be on or off at that moment,
                // hence two valid keywords. The address is not checked, as "Ort:" comes and goes.
                if (!r.alert || (r.mType != " B3,X " && r.mType != " B3 X "))
                    wrong = true;
            }
        });
    for (int i = 0; i < 300; ++i) {
        setWords({{"Stichwort:", 1}, {"Ort:", 2}});
        EmailReceive::useEinsatzSeparator.set(i % 2 == 0);
        setWords({{"Stichwort:", 1}});
    }
    // Joined before `wrong` is read and before the locals that the threads hold by reference go
    // away.
    for (auto& t : receivers)
        t.join();
    EXPECT_FALSE(wrong);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
