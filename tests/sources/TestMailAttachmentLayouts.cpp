// The attachment layouts: Kahla (13) on text extracted from the alarm PDF, with its keyword
// over two lines, the 30-unit threshold and the remarks block; Geldern (14), whose text
// never raises an alarm.
#include "MailTestKit.h"

#include "mail/EmailReceive.h"

using namespace MailTestKit;

namespace {

class AttachmentLayoutTest : public MailTest {
protected:
    // A failed parse shows in the log, not in the result, which keeps whatever was read before the
    // failure. The tests therefore check for no failure first and run the failing input last.
    bool failed() const { return log->hasStart(Level::Warning, "Parser:"); }
};

// The rows give other words plain numbers, whose effect shows in the results: 2 fills the address,
// 3 the message, 5 the vehicles, 7 the vehicles unchanged, 8 and 9 latitude and longitude, 10 both
// at once.
const SearchCode kKind{"Einsatzart:", SearchCode::scSTICHWORT};

TEST_F(AttachmentLayoutTest, KahlaKeyword)
{
    // The keyword is the text behind the label, up to "Datum:" if present, a colon, and the text
    // behind the label of the next line. That next line is used up: "Stichwort:" as a message word
    // adds nothing. "ÖÄÜ:Überörtlich Großbrände äöü" has 30 units but 40 bytes in UTF-8, so a
    // count of bytes would wrongly repeat it in the message.
    runTable(EmailReceive::mKAHLA, {
        {"head and tail; the tail line is not examined", {kKind, {"Stichwort:", 3}},
         "Einsatzart: B2 Datum: 01.02.2024 10:15\nStichwort: Brand Wohnhaus", {.mType = "B2:Brand Wohnhaus", .alert = true}},
        {"longer than 30: repeated in the message", {kKind},
         "Einsatzart: THL 1 Datum: 01.02.2024\nStichwort: Verkehrsunfall mit eingeklemmter Person",
         {.mType = "THL 1:Verkehrsunfall mit eingeklemmter Person",
          .mMessage = "Einsatz: THL 1:Verkehrsunfall mit eingeklemmter Person<br>", .alert = true}},
        {"no date: the whole line is the head", {kKind}, "  Einsatzart: F1\n Stichwort: Feuer ", {.mType = "F1:Feuer", .alert = true}},
        // Units, not bytes: umlauts count one each.
        {"exactly 30 units with umlauts: not repeated", {kKind},
         QString::fromUtf8("Einsatzart: ÖÄÜ\nStichwort: Überörtlich Großbrände äöü"),
         {.mType = QString::fromUtf8("ÖÄÜ:Überörtlich Großbrände äöü"), .alert = true}},
        {"31 units with umlauts: repeated", {kKind},
         QString::fromUtf8("Einsatzart: ÖÄÜ\nStichwort: Überörtlich Großbrände äöüß"),
         {.mType = QString::fromUtf8("ÖÄÜ:Überörtlich Großbrände äöüß"),
          .mMessage = QString::fromUtf8("Einsatz: ÖÄÜ:Überörtlich Großbrände äöüß<br>"), .alert = true}},
        {"other words still tried on the keyword line", {kKind, {"Einsatz", 3}},
         "Einsatzart: B2\nStichwort: Brand", {.mType = "B2:Brand", .mMessage = "Einsatzart: B2<br>", .alert = true}},
    });
    EXPECT_FALSE(failed());
    // There is no next line to take the second half from. The address read before it is kept, but
    // neither keyword nor alarm is set.
    runTable(EmailReceive::mKAHLA, {{"a keyword on the last line fails", {kKind, {"Ort:", 2}},
                                     "Ort: Weg 1\nEinsatzart: B2", {.mAdress = "Weg 1 "}}});
    EXPECT_TRUE(failed());
}

TEST_F(AttachmentLayoutTest, KahlaRemarksAndValues)
{
    setNames(Core::gruppeCodes, {{"LF", QString::fromUtf8("Löschzug")}});
    setNames(Core::fahrzeugCodes, {{"RTW", "Rettungswagen"}});
    const SearchCode units{"Einheiten:", SearchCode::scGRUPPE};
    // In the remarks block the arrow and the blank line disappear, and "Einheiten: nur Text LF"
    // remains plain text although it matches a search word. Group search resumes behind the
    // heading, where "LF 20" gives the group. In the later row "DLK" has no group name in this
    // test and adds nothing.
    runTable(EmailReceive::mKAHLA, {
        {"remarks up to the units heading, which is not examined", {units, {"ALARMIERTE", 3}},
         QString::fromUtf8("BEMERKUNGEN:\n -> Zufahrt über Hof\n   \nEinheiten: nur Text LF\nALARMIERTE EINHEITEN:\nEinheiten: LF 20"),
         {.mMessage = QString::fromUtf8("Zufahrt über Hof<br>Einheiten: nur Text LF<br>"), .mGruppe = QString::fromUtf8("Löschzug"),
          .alert = true}},
        {"the message keeps its label", {{"Hinweis:", 3}}, "  Hinweis: Gasgeruch", {.mMessage = "Hinweis: Gasgeruch<br>"}},
        {"groups raise the alarm, vehicles do not", {units, {"Fahrzeuge:", 5}},
         "Einheiten: DLK\nFahrzeuge: RTW 1\nEinheiten: LF 10", {.mGruppe = QString::fromUtf8("Löschzug"), .mFhzg = "Rettungswagen", .alert = true}},
        {"address trimmed behind the label", {{"Einsatzort:", 2}}, "Einsatzort:   Weg 1  ", {.mAdress = "Weg 1 "}},
        {"coordinate pair: blank variant", {{"Koordinaten:", 10}}, "Koordinaten: 50,80 11,58", {.mLat = "50,80", .mLong = "11,58"}},
        {"latitude and longitude trimmed", {{"Lat", 8}, {"Lon", 9}}, "Lat 50.8 \nLon\t11.5", {.mLat = "50.8", .mLong = "11.5"}},
        {"whole vehicles, type 6 idle", {{"Wagen:", 7}, {"Zug:", 6}}, "Wagen: RTW,NEF\nZug: X", {.mFhzg = " RTW,NEF"}},
    });
    EXPECT_TRUE(log->has(Level::Fine, "mLat: 50,80 mLong: 11,58"));
    EXPECT_FALSE(failed());
    // Without the heading that ends it, the block runs to the end of the text: "Ort: nie" becomes
    // part of the message and does not replace the address.
    runTable(EmailReceive::mKAHLA, {{"a block without its end fails, remarks kept", {{"Ort:", 2}},
                                     "Ort: Weg 1\nBEMERKUNGEN:\nTor offen\nOrt: nie", {.mMessage = "Tor offen<br>Ort: nie<br>", .mAdress = "Weg 1 "}}});
    EXPECT_TRUE(failed());
}

TEST_F(AttachmentLayoutTest, KahlaFixture)
{
    setWords({kKind, {"Einsatzort:", 2}, {"Objekt:", 3}, {"Koordinaten:", 10}, {"Einheiten:", 4}, {"Fahrzeuge:", 5}});
    setNames(Core::gruppeCodes, {{"LF", QString::fromUtf8("Löschzug")}, {"DLK", "Drehleiter"}});
    setNames(Core::fahrzeugCodes, {{"RTW", "Rettungswagen"}});
    Core::cobraNull.set(true);
    // The keyword has 45 units, more than 30, so it also opens the message. The object line and
    // the remarks follow it, each ended by "<br>".
    EXPECT_EQ(parse(EmailReceive::mKAHLA, fixture("kahla/alarm.txt")),
              (EmailResult{.mType = "THL 1:Verkehrsunfall mit eingeklemmter Person",
                           .mMessage = QString::fromUtf8("Einsatz: THL 1:Verkehrsunfall mit eingeklemmter Person<br>"
                                                         "Objekt: Tankstelle<br>Zufahrt über Hof<br>Fahrzeug auf dem Dach<br>"),
                           .mAdress = QString::fromUtf8("Kahla, Bahnhofstraße 12 "),
                           .mGruppe = QString::fromUtf8("Löschzug,Drehleiter"),
                           .mFhzg = "Rettungswagen",
                           .mLat = "50,8021",
                           .mLong = "11,5861",
                           .alert = true}));
    EXPECT_FALSE(failed());
}

TEST_F(AttachmentLayoutTest, GeldernRaisesNothing)
{
    EmailReceive::allEmails.set(true);
    // These words and the group would all match the text below, so the empty result comes from the
    // layout and not from missing settings.
    setWords({kKind, {"Einsatzort:", 2}, {"Einheiten:", 4}});
    setNames(Core::gruppeCodes, {{"LF", "Löschzug"}});
    EXPECT_EQ(parse(EmailReceive::mGELDERN, "Einsatzart: B2\nStichwort: x\nEinsatzort: Weg 1\nEinheiten: LF"), EmailResult{});
    EXPECT_TRUE(log->has(Level::Fine, "Geldern, no alert."));
    EmailResult r;
    r.alert = true; // an earlier part's alarm is taken back
    // The parser is called directly here, without the helper that takes the layout as an argument,
    // so the layout has to be set by hand.
    Core::emailModell.set(EmailReceive::mGELDERN);
    EmailReceive::parser("Einsatzart: B2", r);
    // The flag must be written as false, not just left alone, since the result is handed in with
    // an alarm already set.
    EXPECT_FALSE(r.alert);
    Core::convertToUtm.set(true);
    parse(EmailReceive::mGELDERN, "Text");
    EXPECT_TRUE(failed()) << "the UTM step still runs";
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The exit code is nonzero if a test failed, so it has to be returned.
    return RUN_ALL_TESTS();
}
