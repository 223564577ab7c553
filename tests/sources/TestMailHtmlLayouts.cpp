// The HTML layouts Lux Tabelle (7, the HTML source read line by line) and Secur (16, the
// document's "font" texts as label and value): value cleaning, degree reading, the resource
// list with its triggers, and the failure path at the end of the mail.
#include "MailTestKit.h"

#include "mail/EmailReceive.h"

using namespace MailTestKit;

namespace {

// Fixture for both layouts. The two names set here are what turns an "LF 20" or "DLK" in a
// resource list into the text expected in mGruppe and mFhzg.
class HtmlLayoutTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        setNames(Core::gruppeCodes, {{"LF", QString::fromUtf8("Löschzug")}, {"DLK", "Drehleiter"}});
    }
    // The log keeps its entries between two tables of one test, so after an expected failure it
    // has to be cleared before this can prove anything about the next table.
    bool failed() const { return log->hasStart(Level::Warning, "Parser:"); }
};

// The order is that of the resources in the mails, LF before DLK, joined by a comma without a
// blank.
const QString kBoth = QString::fromUtf8("Löschzug,Drehleiter");

// One font element per text.
QString fonts(const QStringList& texts)
{
    // The texts go in unescaped, so markup or entities in them would take effect. Each row ends
    // with a line break, and a blank text still yields a font element of its own.
    QString html = "<html><body><table>";
    for (const QString& t : texts)
        html += "<tr><td><font face=\"Arial\">" + t + "</font></td></tr>\n";
    return html + "</table></body></html>";
}

TEST_F(HtmlLayoutTest, LuxTableValues)
{
    const SearchCode place{"Einsatzort:", SearchCode::scORT};
    const SearchCode keyword{"Stichwort", SearchCode::scSTICHWORT};
    const SearchCode units{"Einheiten", SearchCode::scGRUPPE_GANZ};
    const SearchCode message{"Meldung", SearchCode::scNACHRICHT};
    // Fields left out of an expected result keep their defaults, so a row also states what must
    // stay unset. The order of the search codes counts: with keyword first, "LF 1,LF 2" goes to
    // mType alone; with units first, both fields are filled. There "LF 1,&nbsp;LF\t2" becomes "LF
    // 1  LF\t2 " in mType, comma and entity each giving a blank, while mGruppe drops the white
    // space and keeps the comma: "LF1,LF2".
    runTable(EmailReceive::mLUX_TABELLE, {
        {"the value cell on the next source line, not examined itself", {place, message},
         "<tr><td class=\"l\">Einsatzort:</td>\n   <td class=\"v\">Hauptstr.&nbsp;1 Meldung</td>\n</tr>",
         {.mAdress = "Hauptstr. 1 Meldung ", .alert = true}},
        {"Separator replaced though UseSeparator is off", {keyword},
         "<td class=\"l\">Stichwort</td>\n <td class=\"v\">B3,Brand</td>", {.mType = "B3 Brand ", .alert = true}},
        {"keyword first: it takes the line", {keyword, units},
         "<td>Stichwort Einheiten</td>\n <td class=\"v\">LF 1,LF 2</td>", {.mType = "LF 1 LF 2 ", .alert = true}},
        {"whole units first: both", {units, keyword},
         "<td>Stichwort Einheiten</td>\n <td class=\"v\">LF 1,&nbsp;LF\t2</td>",
         {.mType = "LF 1  LF\t2 ", .mGruppe = "LF1,LF2", .alert = true}},
        {"messages joined by msgSep", {message}, "Meldung\nRauch\nMeldung\nim Keller",
         {.mMessage = "Rauch<br>im Keller", .alert = true}},
        {"a heading reads the list from the next line", {keyword},
         "Stichwort\nF2\nEinsatzmittelliste\n <td class=\"x\">LF 20</td>\nDLK",
         {.mType = "F2 ", .mGruppe = kBoth, .mFhzg = kBoth, .alert = true}},
    });
    EXPECT_FALSE(failed());
}

TEST_F(HtmlLayoutTest, LuxTableDegrees)
{
    const SearchCode lat{"Breite:", SearchCode::scLat};
    const SearchCode lon{QString::fromUtf8("Länge:"), SearchCode::scLong};
    const SearchCode keyword{"Stichwort", SearchCode::scSTICHWORT};
    // Put behind each coordinate line so that the label is not on the last line, and to show that
    // a coordinate, standing on its label's own line, does not use up the following one.
    const QString next = "\nStichwort\nB3";
    // Worked values: 51°30'15'' is 51 + 30/60 + 15/3600 = 51.504166…, and 7°05' is 7 + 5/60 =
    // 7.08333…; whole degrees keep their ".0". In 7°5' the single minute digit is not accepted:
    // mLat stays unset, yet the keyword after it is still read.
    runTable(EmailReceive::mLUX_TABELLE, {
        {"degrees, minutes, seconds; the next line is read as usual", {lat, keyword},
         "<td class=\"l\">Breite: 51°30'15''</td>" + next,
         {.mType = "B3 ", .mLat = "51.50416666666667", .alert = true}},
        {"two-digit minutes", {lon}, QString::fromUtf8("Länge: 7°05'") + next, {.mLong = "7.083333333333333", .alert = true}},
        {"whole degrees", {lat}, "Breite: 51°00'00''" + next, {.mLat = "51.0", .alert = true}},
        {"a one-digit run fails on its own", {lat, keyword}, "Breite: 7°5'" + next, {.mType = "B3 ", .alert = true}},
    });
    // Comes from the row with the one-digit minutes. This warning has its own prefix, so the check
    // for a failed parser below still holds.
    EXPECT_TRUE(log->hasStart(Level::Warning, "Lat e: "));
    EXPECT_TRUE(log->has(Level::Fine, "mLat: 51.50416666666667"));
    EXPECT_FALSE(failed());
}

TEST_F(HtmlLayoutTest, LuxTableTriggerAndEnds)
{
    const SearchCode keyword{"Stichwort", SearchCode::scSTICHWORT};
    Core::convertToUtm.set(true); // a list ends the call before the UTM step (which would fail here)
    // Without a heading only the last two lines count, here "LF 2" and "DLK 1". With a heading,
    // "Klinikum" is skipped and the list starts after it. The rows without search codes get their
    // resources but no alarm: a list alone does not raise one.
    runTable(EmailReceive::mLUX_TABELLE, {
        {"no heading: the last two lines", {keyword}, "Stichwort\nF2\nTransportziel\nLF 1\nLF 2\nDLK 1",
         {.mType = "F2 ", .mGruppe = kBoth, .mFhzg = kBoth, .alert = true}},
        {"a heading found: read from the heading", {}, "Transportziel\nKlinikum\nEinsatzmittelliste\nLF",
         {.mGruppe = QString::fromUtf8("Löschzug"), .mFhzg = QString::fromUtf8("Löschzug")}},
        {"trigger second to last: the last line", {}, "x\nTransportziel\nDLK", {.mGruppe = "Drehleiter", .mFhzg = "Drehleiter"}},
    });
    EXPECT_TRUE(log->has(Level::Severe, "Einsatzmittelliste nicht gefunden"));
    EXPECT_FALSE(failed());

    // The failure comes after the keyword was stored, so type and alarm survive it.
    runTable(EmailReceive::mLUX_TABELLE, {
        {"a trigger on the last line fails", {keyword}, "Stichwort\nF2\nTransportziel", {.mType = "F2 ", .alert = true}},
    });
    EXPECT_TRUE(failed());
    log->clear();
    // The alarm is raised although no line is left to read the value from: finding the word is
    // enough, and the failure does not take it back.
    runTable(EmailReceive::mLUX_TABELLE, {
        {"a search word on the last line fails", {keyword}, "Meldung\nStichwort", {.alert = true}},
    });
    EXPECT_TRUE(failed());
    log->clear();
    // Without a list the parser gets as far as the UTM step, which has no coordinates here; it is
    // switched off so that reaching the end can be seen without a failure.
    Core::convertToUtm.set(false);
    runTable(EmailReceive::mLUX_TABELLE, {{"no list: runs to the end", {keyword}, "Stichwort\nF2\nEnde", {.mType = "F2 ", .alert = true}}});
    EXPECT_FALSE(failed());
}

TEST_F(HtmlLayoutTest, LuxTableFixture)
{
    // The numbers are search codes; the expected result shows their targets: 1 type, 2 address, 3
    // message, 8 latitude, 9 longitude. Type and address end with a blank, the message does not.
    setWords({{"Einsatzstichwort:", 1}, {"Einsatzort:", 2}, {"Meldung:", 3}, {"Breite:", 8},
              {QString::fromUtf8("Länge:"), 9}});
    EXPECT_EQ(parse(EmailReceive::mLUX_TABELLE, fixture("luxtabelle/alarm.html")),
              (EmailResult{.mType = "B3 Brand Wohnhaus ",
                           .mMessage = "Rauch aus Fenster",
                           .mAdress = "Hauptstr. 1 ",
                           .mGruppe = kBoth,
                           .mFhzg = kBoth,
                           .mLat = "49.611111111111114",
                           .mLong = "6.116666666666666",
                           .alert = true}));
    // Shows that the list was reached by way of the trigger, with the lines in between skipped,
    // and not by the heading alone.
    EXPECT_TRUE(log->has(Level::Warning, QString::fromUtf8("Transportziel gefunden, überspringe Auswertung bis Einsatzmittel.")));
}

TEST_F(HtmlLayoutTest, SecurValues)
{
    const SearchCode keyword{"Stichwort", SearchCode::scSTICHWORT};
    // A label's value is the next font element. The geographic pair gets decimal points (7,1234
    // becomes 7.1234), whereas plain Lat and Lon values keep their comma. After "Meldender" the
    // text "Herr X, LF-Straße" is passed over, otherwise its LF would add Löschzug to the result.
    runTable(EmailReceive::mSEC, {
        {"keyword, then the resource list", {keyword},
         fonts({"Stichwort:", "F2 Brand", "Einsatzmittelliste", "LF 20", "DLK"}),
         {.mType = "F2 Brand ", .mGruppe = kBoth, .mFhzg = kBoth, .alert = true}},
        {"geographic pair over an empty element", {{"Koordinaten", SearchCode::scKoords}},
         fonts({"Koordinaten:", QString::fromUtf8("geogr. Länge 7,1234"), " ", "geogr. Breite 50,5678"}),
         {.mLat = "50.5678", .mLong = "7.1234"}},
        {"a label with a colon is no trigger", {{"Transportziel", SearchCode::scNACHRICHT}},
         fonts({"Transportziel:", "Klinikum", "LF 20"}), {.mMessage = "Klinikum "}},
        {"labels matched trimmed, values as they stand; groups searched in the value",
         {{"Einheit", SearchCode::scGRUPPE}, {"Fahrzeuge", SearchCode::scFAHRZEUG_GANZ}, {"Lat", 8}, {"Lon", 9}},
         fonts({"  Einheit: ", "LF DLK", "Fahrzeuge:", "LF 20,DLK", "Lat:", "50,1", "Lon:", "8,2", "Sonst"}),
         {.mGruppe = kBoth, .mFhzg = "LF 20,DLK", .mLat = "50,1", .mLong = "8,2"}},
        {"Meldender starts the search for the list", {keyword},
         fonts({"Meldender", "Herr X, LF-Straße", "Einsatzmittelliste", "DLK"}),
         {.mGruppe = "Drehleiter", .mFhzg = "Drehleiter"}},
        {"no font element", {keyword}, "<p>Stichwort: F2</p>", {}},
    });
    EXPECT_FALSE(failed());

    Core::cobraNull.set(true);
    EmailReceive::useEinsatzSeparator.set(true);
    EmailReceive::einsatzSeparator.set(";");
    // With ";" as separator, "F2;Brand" becomes "F2 Brand " but "LF 1;LF 2" becomes "LF 1,LF 2":
    // text gets a blank, a list of units a comma. Zero stripping turns "Weg 0012" into "Weg 12 ".
    runTable(EmailReceive::mSEC, {
        {"separator and zero stripping", {keyword, {"Ort", 2}, {"Zug", 6}},
         fonts({"Stichwort:", "F2;Brand", "Ort:", "Weg 0012", "Zug:", "LF 1;LF 2"}),
         {.mType = "F2 Brand ", .mAdress = "Weg 12 ", .mGruppe = "LF 1,LF 2", .alert = true}},
    });
    EmailReceive::allEmails.set(true);
    // The mail has no font element and no search word, so the alarm can only come from the
    // setting.
    runTable(EmailReceive::mSEC, {{"AllEmails alone raises the alarm", {keyword}, "kein HTML", {.alert = true}}});
    EXPECT_FALSE(failed());
}

TEST_F(HtmlLayoutTest, SecurEnds)
{
    const SearchCode keyword{"Stichwort", SearchCode::scSTICHWORT};
    Core::convertToUtm.set(true);
    // Unlike in the Lux layout, a keyword label with no value after it raises no alarm. The
    // address read before it is kept.
    runTable(EmailReceive::mSEC, {
        {"a label as the last element", {keyword, {"Ort", 2}}, fonts({"Ort:", "Weg 1", "Stichwort:"}),
         {.mAdress = "Weg 1 "}},
    });
    EXPECT_TRUE(failed());
    log->clear();
    // The longitude is stored before the latitude is looked for, so it remains when the search
    // runs off the end.
    runTable(EmailReceive::mSEC, {
        {"a pair without its latitude", {{"Koordinaten", 10}}, fonts({"Koordinaten:", QString::fromUtf8("geogr. Länge 7,1"), " "}),
         {.mLong = "7.1"}},
    });
    EXPECT_TRUE(failed());
    log->clear();
    // The step comes last: its failure leaves type and alarm as they were.
    runTable(EmailReceive::mSEC, {
        {"no list: the UTM step runs", {keyword}, fonts({"Stichwort:", "F2"}), {.mType = "F2 ", .alert = true}},
    });
    EXPECT_TRUE(failed()); // no coordinates to convert
}

TEST_F(HtmlLayoutTest, SecurFixture)
{
    setWords({{"Stichwort", 1}, {"Einsatzort", 2}, {"Bemerkung", 3}, {"Koordinaten", 10}});
    Core::cobraNull.set(true);
    EXPECT_EQ(parse(EmailReceive::mSEC, fixture("secur/alarm.html")),
              (EmailResult{.mType = "B3 Brand Wohnhaus ",
                           .mMessage = "Rauch aus Dachfenster ",
                           .mAdress = QString::fromUtf8("Hauptstraße 12 "),
                           .mGruppe = kBoth,
                           .mFhzg = kBoth,
                           .mLat = "50.6548",
                           .mLong = "7.7674",
                           .alert = true}));
    EXPECT_TRUE(log->has(Level::Warning, QString::fromUtf8("Meldender gefunden, überspringe Auswertung bis Einsatzmittel.")));
}

// A mail built to exhaust the parser still yields what stands before the cut, and says so.
TEST_F(HtmlLayoutTest, SecurHostileMail)
{
    setWords({{"Stichwort", SearchCode::scSTICHWORT}});
    // 3000 unclosed div and span pairs with a title of 5000 characters each: about 15 million
    // characters and 6000 levels of nesting between the two keywords. F9 lies behind the cut, so
    // finding it in the result would mean that no limit took effect.
    const QString mail = fonts({"Stichwort:", "F2"}) + QString("<div><span title=\"" + QString(5000, 'x') + "\">").repeated(3000)
                         + fonts({"Stichwort:", "F9"});
    EXPECT_EQ(parse(EmailReceive::mSEC, mail), (EmailResult{.mType = "F2 ", .alert = true}));
    EXPECT_TRUE(log->hasStart(Level::Warning, "HTML: "));
    // The cut is reported under "HTML: " and is not a parser failure.
    EXPECT_FALSE(failed());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Non-zero as soon as one test fails, which is how the caller learns of it.
    return RUN_ALL_TESTS();
}
