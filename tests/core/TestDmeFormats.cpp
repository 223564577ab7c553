// The dispatch-centre formats that cut by labels and positions, their shared text edits, and
// the hand-over from the pager-text path to the format of each `dmeMode`.
#include "DmeTestKit.h"

#include "alert/DmeFormatTools.h"

using namespace DmeTestKit;
using namespace DmeFormats;

namespace {

const Prep none;

// Captured by value, as the Prep runs after this call has returned. The rows speak of the numbers
// as spPos1 and spPos2; a row without them runs with the defaults, which the tables show to be 3
// and -1.
Prep pos(int p1, int p2)
{
    return [=](Evaluation&) { positions(p1, p2); };
}
// spSeparator is read as a pattern, so a row has to escape a bar or a point to split at that
// character.
Prep sep(const char* part)
{
    return [=](Evaluation&) { Core::spSeparator.set(u(part)); };
}
// spSeparator1 is the label and is searched as plain text, so it needs no escapes.
Prep sep1(const char* label)
{
    return [=](Evaluation&) { Core::spSeparator1.set(u(label)); };
}
// b runs after a and wins where both set the same thing.
Prep both(Prep a, Prep b)
{
    return [=](Evaluation& ev) {
        a(ev);
        b(ev);
    };
}

class Formats : public FormatTest {};

// ---- shared edits ---------------------------------------------------------------------------

struct EditRow {
    const char* name;
    const char* prefix;
    std::vector<std::shared_ptr<const AdressCode>> list;
    const char* text;
    const char* out;
};

TEST_F(Formats, AddressListEditsTheText)
{
    const char* blank = " ";
    const char* notLetters = "\\P{L}+";
    // The second row traced: " Markt" becomes X twice, the leading Markt has no blank before it
    // and stays, then the next entry turns " 5" into " 7". A total entry puts one blank for the
    // match, prefix included, and ends the walk: "Am Markt 5" gives "Am  5" with the 5 untouched.
    // An empty code has to be passed over, since the prefix alone would match every blank.
    const EditRow rows[] = {
        {"prefix and code replaced", blank, {adr("Markt", " Marktplatz", false)}, "Am Markt 5", "Am Marktplatz 5"},
        {"every match, the walk goes on", blank, {adr("Markt", "X", false), adr("5", " 7", false)},
            "Markt Am Markt, Markt 5", "Markt AmX,X 7"},
        {"total blanks its matches and stops", blank, {adr("Markt", "X", true), adr("5", " 7", false)},
            "Am Markt 5", "Am  5"},
        {"code contained but not after the prefix", blank, {adr("Markt", "X", false)}, "Markt 5", "Markt 5"},
        {"non-letters before the code go too", notLetters, {adr("Markt", " Marktplatz", false)}, "Am 12Markt 5",
            "Am Marktplatz 5"},
        {"total with non-letters", notLetters, {adr("Markt", "X", true)}, "Am, Markt 5", "Am  5"},
        {"replacement taken literally", blank, {adr("Markt", "$0\\1", false)}, "Am Markt", "Am$0\\1"},
        {"invalid pattern passed over", blank, {adr("(Markt", "X", true), adr("5", " 7", false)}, "Am (Markt 5",
            "Am (Markt 7"},
        {"empty code passed over", blank, {adr("", "X", true), adr("5", " 7", false)}, "Am 5", "Am 7"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Core::adressCodes.replace(r.list);
        Evaluation ev = handOver(u(r.text));
        DmeTools::addressEdit(ev, u(r.prefix));
        EXPECT_EQ(ev.cleanString, u(r.out));
    }
    // The pattern is logged together with its prefix, hence the blank before the bracket.
    EXPECT_TRUE(log().anyContains(u("\" (Markt\"")));

    // A mark goes without leaving a blank; one that lacks its closing bracket is ordinary text.
    Evaluation ev = handOver(u("[NULL]Am[NULL] Markt [NULL"));
    DmeTools::removeNull(ev);
    EXPECT_EQ(ev.cleanString, u("Am Markt [NULL"));
}

// ---- label formats --------------------------------------------------------------------------

TEST_F(Formats, Berlin)
{
    // The address starts behind the last label. In the second row that is the colon at 26, a
    // number label because of the Nr before it, so the search goes back to the colon at 3. A label
    // counts as a number label only from position 7 on. The earlier one must lie far enough before
    // it: 4 before 9 counts, 5 before 8 does not, and the whole text is then the address. An empty
    // label finds nothing.
    const Row rows[] = {
        {"after the last label", none, "F3 Brand Einsatz-Nr: 4711 Ort: Hauptstr 5",
            {"Alarm!", "F3 Brand Einsatz-Nr: 4711 Ort: Hauptstr 5", " Hauptstr 5"}, "Pos 29"},
        {"a number label skips back", none, "Ort: Hauptstr 5 Einsatz-Nr: 4711",
            {"Alarm!", "Ort: Hauptstr 5 Einsatz-Nr: 4711", " Hauptstr 5 Einsatz-Nr: 4711"}, "Pos 26"},
        {"no label: the address stays", none, "F3 Brand", {"Alarm!", "F3 Brand", "keine Addresse."}, "Pos -1"},
        {"number label first: the whole text", none, "Einsatz-Nr: 4711",
            {"Alarm!", "Einsatz-Nr: 4711", "Einsatz-Nr: 4711"}},
        {"Nr at position 6 is no number label", none, "Abc-Nr: 5", {"Alarm!", "Abc-Nr: 5", " 5"}},
        {"Nr at position 7 is one", none, "Abcd-Nr: 5", {"Alarm!", "Abcd-Nr: 5", "Abcd-Nr: 5"}},
        {"earlier label at p-5 counts", none, "Orte:b-Nr: 5", {"Alarm!", "Orte:b-Nr: 5", "b-Nr: 5"}},
        {"earlier label at p-4 does not", none, "Ortex:Nr: 5", {"Alarm!", "Ortex:Nr: 5", "Ortex:Nr: 5"}},
        {"list keyword kept", listKeyword, "Ort: Am Markt", {"Feuer 2", "Ort: Am Markt", " Am Markt"}},
        {"'.' is found as text", sep1("."), "Brand. Am Markt", {"Alarm!", "Brand. Am Markt", " Am Markt"}},
        {"'*' is found as text", sep1("*"), "Brand* Am Markt", {"Alarm!", "Brand* Am Markt", " Am Markt"}},
        {"'|' is found as text", sep1("|"), "Brand| Am Markt", {"Alarm!", "Brand| Am Markt", " Am Markt"}},
        {"empty separator finds nothing", sep1(""), "Brand: Am Markt",
            {"Alarm!", "Brand: Am Markt", "keine Addresse."}},
    };
    table(berlin, rows);
}

TEST_F(Formats, Berlin3)
{
    const Row rows[] = {
        {"after the last label", none, "F3 Brand Ort: Am Markt 5",
            {"Alarm!", "F3 Brand Ort: Am Markt 5", " Am Markt 5"}, "AS B3 searching last Separator"},
        {"a number label skips back", none, "Ort: Am Markt 5 Einsatz-Nr: 4711",
            {"Alarm!", "Ort: Am Markt 5 Einsatz-Nr: 4711", " Am Markt 5 Einsatz-Nr: 4711"}},
        {"no label", none, "F3 Brand", {"Alarm!", "F3 Brand", "keine Addresse."}},
    };
    table(berlin3, rows);
    // berlin logs the position it found as "Pos n"; berlin3 cuts alike but must not log it in any
    // of the rows.
    for (const QString& m : log().messages())
        EXPECT_FALSE(m.startsWith(u("Pos "))) << m.toStdString();
}

TEST_F(Formats, Goett)
{
    const char* full = "Stiwo: F2 Ort: Am Markt 5 Meldung: Brand im Keller Bei: Müller Enr: 4711";
    // A missing Stiwo costs only the keyword, a missing Ort both keyword and address. Meldung and
    // Enr are required: without either, nothing read so far is kept, not even F2, and the whole
    // text goes out with the starting values. Bei may be absent or blank and then leaves no line
    // in the message.
    const Row rows[] = {
        {"all labels", none, full, {"F2", "Brand im Keller<br>Bei: Müller<br>Enr: 4711", "Am Markt 5"}},
        {"without Bei", none, "Stiwo: F2 Ort: Am Markt 5 Meldung: Brand im Keller Enr: 4711",
            {"F2", "Brand im Keller<br>Enr: 4711", "Am Markt 5"}},
        {"empty Bei", none, "Stiwo: F2 Ort: Am Markt 5 Meldung: Brand Bei:  Enr: 4711",
            {"F2", "Brand<br>Enr: 4711", "Am Markt 5"}},
        {"list keyword kept", listKeyword, full,
            {"Feuer 2", "Brand im Keller<br>Bei: Müller<br>Enr: 4711", "Am Markt 5"}, "Type allready found"},
        {"no Stiwo: message and address read", none, "Ort: Am Markt 5 Meldung: Brand Enr: 4711",
            {"Alarm!", "Brand<br>Enr: 4711", "Am Markt 5"}, "Index 1 out of bounds for length 1"},
        {"no Ort: the message still read", none, "Stiwo: F2 Meldung: Brand Enr: 4711",
            {"Alarm!", "Brand<br>Enr: 4711", ""}},
        {"no Enr: the whole text goes out", none, "Stiwo: F2 Ort: Am Markt 5 Meldung: Brand",
            {"Alarm!", "Stiwo: F2 Ort: Am Markt 5 Meldung: Brand", "keine Addresse."},
            "Goett: Meldung unvollständig, der ganze Text wird gesendet."},
        {"no Meldung: the whole text goes out", none, "Stiwo: F2 Ort: Am Markt 5 Enr: 4711",
            {"Alarm!", "Stiwo: F2 Ort: Am Markt 5 Enr: 4711", "keine Addresse."}},
        {"[NULL] removed", none, "Stiwo: F2 Ort: Am Markt[NULL] 5 Meldung: Brand Enr: 1",
            {"F2", "Brand<br>Enr: 1", "Am Markt 5"}},
        {"address list with non-letters", [](Evaluation&) {
             Core::adressCodes.replace({adr("Markt", " Marktplatz", false)});
         },
            "Stiwo: F2 Ort: Am Markt 5 Meldung: Brand Enr: 1", {"F2", "Brand<br>Enr: 1", "Am Marktplatz 5"}},
    };
    table(goett, rows);
}

TEST_F(Formats, Braunschweig)
{
    const char* text = "F2 Brand: A;B;C;D;E;12:30;Rest";
    // Traced for positions 1 and 3: label and time enclose the pieces " A", B, C, D, E. The
    // message takes them from the last down to spPos2, so E and D, then from 0 up to before
    // spPos1, so " A"; pieces 1 and 2 are the address. With 3 and -1 the downward walk takes all
    // five and the upward walk adds pieces 0 to 2 again. Exactly one time with text on both sides
    // is accepted; otherwise the whole text goes out with the keyword already found.
    const Row rows[] = {
        {"address between the positions", pos(1, 3), text, {"F2 Brand", "E<br>D<br> A<br>", "B C"}},
        {"spPos2 -1 reads down to the first piece", none, text,
            {"F2 Brand", "E<br>D<br>C<br>B<br> A<br> A<br>B<br>C<br>", ""}},
        {"list keyword kept", both(pos(1, 3), listKeyword), text, {"Feuer 2", "E<br>D<br> A<br>", "B C"},
            "SG: foundtype! throwing away: F2 Brand"},
        {"only the first label splits", pos(1, 3), "F2: Ort: A;B;C;12:30;x", {"F2", " Ort: A<br>", "B C"}},
        {"no time", pos(1, 3), "F2 Brand: A;B;C", {"F2 Brand", "F2 Brand: A;B;C", "keine Addresse."},
            "Keine Uhrzeit gefunden!"},
        {"nothing after the time", pos(1, 3), "F2: A;B;12:30;", {"F2", "F2: A;B;12:30;", "keine Addresse."},
            "Keine Uhrzeit gefunden!"},
        {"two times", pos(1, 3), "F2: A;12:30;B;13:45;C", {"F2", "F2: A;12:30;B;13:45;C", "keine Addresse."},
            "Keine Uhrzeit gefunden!"},
        {"no label: sent whole", pos(1, 3), "A;B;Rest", {"Alarm!", "A;B;Rest", "keine Addresse."},
            "Bschweig: Index 1 out of bounds for length 1 - Alarm geht mit den bisherigen Werten raus."},
        {"'*' is no pattern: sent with the keyword found", both(pos(1, 3), sep("*")), text,
            {"F2 Brand", text, "keine Addresse."}},
    };
    table(braunschweig, rows);
    // The time is searched with the separator on both sides. With "*" the pattern begins with a
    // repeat that has nothing to repeat, so it is invalid.
    EXPECT_TRUE(log().anyContains(u("ungültiges Suchmuster \"*[0-2][0-9]:[0-6][0-9]*\"")));
}

TEST_F(Formats, Montabaur)
{
    const char* text = "A:B:F2:Am Markt;5;Brand:Rest";
    // spPos1 picks the address piece, and the piece before it is the keyword: with 3 that is F2 at
    // index 2. The address piece is split again at ';'. Its sub-pieces up to spPos2 form the
    // address and the others end the message, so Brand comes behind Rest. With spPos1 at 0 there
    // is no piece before it and the keyword stays. The keyword piece also replaces one from the
    // list, which goett and hh leave alone.
    const Row rows[] = {
        {"keyword before the address piece", pos(3, 1), text, {"F2", "A<br>B<br>Rest<br>Brand", "Am Markt 5 "},
            "Monta started: A:B:F2:Am Markt;5;Brand:Rest S: Alarm! M:  A: keine Addresse. G:  F foundtype false"},
        {"spPos2 -1: all sub-pieces to the message", none, text,
            {"F2", "A<br>B<br>Rest<br>Am Markt<br>5<br>Brand", ""}},
        {"spPos1 0 keeps the keyword", pos(0, 1), text, {"Alarm!", "B<br>F2<br>Am Markt;5;Brand<br>Rest", "A "}},
        {"over a list keyword", both(pos(3, 1), listKeyword), text, {"F2", "A<br>B<br>Rest<br>Brand", "Am Markt 5 "}},
        {"empty pieces skipped", pos(3, 2), "A::F2:Am Markt;;5", {"F2", "A", "Am Markt 5 "}},
        {"spPos1 equal to the pieces", none, "A:B:F2", {"F2", "A<br>B", ""},
            "Monta: Position zu groß gewählt: 3 bei Länge: 3"},
        {"fewer pieces: sent whole", none, "A:B", {"Alarm!", "A:B", "keine Addresse."}},
        {"one piece: sent whole", pos(1, 1), "Brand Am Markt 5", {"Alarm!", "Brand Am Markt 5", "keine Addresse."},
            "Monta: Index 1 out of bounds for length 1 - Alarm geht mit den bisherigen Werten raus."},
    };
    table(montabaur, rows);
}

// ---- positional formats ---------------------------------------------------------------------

TEST_F(Formats, Hamburg)
{
    // Only text behind the last time counts, so the colon of "alt:" is no label. Pieces before
    // spPos1 are the keyword, those from spPos1 to spPos2 inclusive the address, each with a blank
    // behind it, and the others the message. What follows the label goes in front of them: "
    // Lager", then Brand. With 3 and -1 three pieces join into the keyword and the address is
    // empty.
    const Row rows[] = {
        {"pieces are not trimmed", pos(1, 2), "12:30 F2;Hauptstr;5;Brand: Lager",
            {" F2", "Alarmiert:  Lager<br>Brand", "Hauptstr 5 "}},
        {"after the last time", pos(1, 2), "08:00 alt: x 12:30 F2;Hauptstr;5;Brand: Lager",
            {" F2", "Alarmiert:  Lager<br>Brand", "Hauptstr 5 "}},
        {"no time: the whole text", pos(1, 2), "F2;Hauptstr;5;Brand: Lager",
            {"F2", "Alarmiert:  Lager<br>Brand", "Hauptstr 5 "}},
        {"default positions", none, "12:30 F2;Hauptstr;5;Brand: Lager",
            {" F2 Hauptstr 5", "Alarmiert:  Lager<br>Brand", ""}},
        {"list keyword kept", both(pos(1, 2), listKeyword), "12:30 F2;Hauptstr;5;Brand: Lager",
            {"Feuer 2", "Alarmiert:  Lager<br>Brand", "Hauptstr 5 "}, "Type allready found"},
        {"no label after the time: sent whole", pos(1, 2), "12:30 F2;Hauptstr;5",
            {"Alarm!", "12:30 F2;Hauptstr;5", "keine Addresse."},
            "HH: Index 1 out of bounds for length 1 - Alarm geht mit den bisherigen Werten raus."},
        {"nothing but a time: sent whole", none, "12:30", {"Alarm!", "12:30", "keine Addresse."},
            "HH: Index -1 out of bounds for length 0 - Alarm geht mit den bisherigen Werten raus."},
    };
    table(hh, rows);
}

TEST_F(Formats, MitteEin)
{
    // The pieces are shared out by position as in hh. A bare bar is a choice of two empty patterns
    // and matches between all characters, so F alone becomes the keyword. A point matches each
    // character, so only empty pieces remain and an empty text is sent. An invalid pattern instead
    // sends the whole text with the starting values.
    const Row rows[] = {
        {"keyword, address, message", pos(1, 1), "F2;Brand;Lager;Am Markt 5;Rest",
            {"F2", "Lager<br>Am Markt 5<br>Rest", "Brand "}},
        {"default positions", none, "F2;Brand;Lager;Am Markt 5;Rest",
            {"F2 Brand Lager", "Am Markt 5<br>Rest", ""}, "; MITTE EIN started: F2;Brand;Lager;Am Markt 5;Rest"
                                                           " S: Alarm! M:  A: keine Addresse. G:  F"},
        {"blank pieces skipped", pos(1, -1), "F2; ;Brand", {"F2", "Brand", ""}},
        {"list keyword kept", both(pos(1, -1), listKeyword), "F2;Brand", {"Feuer 2", "Brand", ""},
            "Type allready found"},
        {"[NULL] leaves an empty piece", pos(1, -1), "F2;[NULL];Brand", {"F2", "Brand", ""}},
        {"'|' splits between all characters", both(pos(1, -1), sep("|")), "F2|Brand",
            {"F", "2<br>|<br>B<br>r<br>a<br>n<br>d", ""}},
        {"'\\|' splits at the bar", both(pos(1, -1), sep("\\|")), "F2|Brand", {"F2", "Brand", ""}},
        {"'.' matches every character: no pieces", both(pos(1, -1), sep(".")), "F2.Brand", {"Alarm!", "", ""}},
        {"'\\.' splits at the point", both(pos(1, -1), sep("\\.")), "F2.Brand", {"F2", "Brand", ""}},
        {"empty separator does not split", both(pos(0, -1), sep("")), "F2;Brand", {"Alarm!", "F2;Brand", ""}},
        {"'*' is no pattern: sent whole", both(pos(1, -1), sep("*")), "F2*Brand",
            {"Alarm!", "F2*Brand", "keine Addresse."}},
    };
    table(mitteEin, rows);
    EXPECT_TRUE(log().anyContains(u("ungültiges Suchmuster \"*\"")));
}

TEST_F(Formats, Laatzen)
{
    // Empty words count as positions, unlike the blank pieces of mitteEin: two blanks after Brand
    // give an empty line. In "F2  Am Markt" positions 1 and 2 are the empty word and Am, so the
    // address is " Am ". An empty first word adds nothing to the keyword, not even a blank.
    const Row rows[] = {
        {"words by position", pos(2, 3), "F2 Brand Lager Am Markt", {"F2 Brand", "Markt", "Lager Am "}, "0 F2"},
        {"empty word in the message", pos(1, -1), "F2 Brand  Am", {"F2", "Brand<br><br>Am", ""}},
        {"empty word as address", pos(1, 2), "F2  Am Markt", {"F2", "Markt", " Am "}},
        {"empty first word gives way", pos(2, -1), " F2 Brand", {"F2", "Brand", ""}},
        {"list keyword kept", both(pos(1, -1), listKeyword), "F2 Brand", {"Feuer 2", "Brand", ""}},
    };
    table(laatzen, rows);
    EXPECT_TRUE(log().has(Level::Warning, u("0 F2")));
    EXPECT_FALSE(log().has(Level::Fine, u("a")));
}

struct PrioRow {
    const char* name;
    Prep setup;
    const char* text;
    Sent out;
    // Has no default, so a row must state it.
    bool priority;
};

TEST_F(Formats, Quick)
{
    // Seventeen pieces, so SR has index 16, where spPos3 points by default. With spPos3 at 15 the
    // same SR is message text.
    const char* sr = "a;F2;c;d;e;f;g;h;i;j;k;l;m;n;o;p;SR";
    const char* rest = "a<br>c<br>d<br>e<br>f<br>g<br>h<br>i<br>j<br>k<br>l<br>m<br>n<br>o<br>p";
    // Piece 1 is the keyword whatever the positions say: with 0 and 2 the address takes pieces 0
    // and 2 and leaves F2 out. SR gives the priority only at spPos3 and in capitals, and is then
    // kept out of the message.
    const PrioRow rows[] = {
        {"SR at spPos3", none, sr, {"F2", rest, ""}, true},
        {"sr does not count", none, "a;F2;c;d;e;f;g;h;i;j;k;l;m;n;o;p;sr",
            {"F2", "a<br>c<br>d<br>e<br>f<br>g<br>h<br>i<br>j<br>k<br>l<br>m<br>n<br>o<br>p<br>sr", ""}, false},
        {"SR elsewhere is message", [](Evaluation&) { Core::spPos3.set(15); }, sr,
            {"F2", "a<br>c<br>d<br>e<br>f<br>g<br>h<br>i<br>j<br>k<br>l<br>m<br>n<br>o<br>p<br>SR", ""}, false},
        {"piece 0 is message", pos(2, 3), "a;F2;Am Markt;5;Brand", {"F2", "a<br>Brand", "Am Markt 5 "}, false},
        {"piece 1 is keyword before address", pos(0, 2), "Am Markt;F2;5;Brand", {"F2", "Brand", "Am Markt 5 "},
            false},
        {"list keyword kept", listKeyword, "a;F2;b", {"Feuer 2", "a<br>b", ""}, false},
        {"blank pieces skipped", none, "a; ;b", {"Alarm!", "a<br>b", ""}, false},
        {"a priority set before is cleared", [](Evaluation& ev) { ev.priority = true; }, "a;F2;b",
            {"F2", "a<br>b", ""}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Evaluation ev = run(quick, r.setup, r.text);
        EXPECT_EQ(ev.type, u(r.out.type));
        EXPECT_EQ(sentText(ev), u(r.out.text));
        EXPECT_EQ(ev.adress, u(r.out.adress));
        EXPECT_EQ(ev.priority, r.priority);
    }
    // The count of pieces is logged with the cleaned text.
    run(quick, none, "a;F2;b");
    EXPECT_TRUE(log().has(Level::Finest, u("quick  CLEAN: a;F2;b S: Alarm! noRic M:  A:  G:  F temp.length: 3")));
}

struct WittRow {
    const char* name;
    Prep setup;
    const char* text;
    Sent out;
    const char* lat; // null: absent
    const char* lon;
    const char* logged = nullptr;
};

TEST_F(Formats, Witt)
{
    // The last piece is cut at ';' into text and coordinates, whose numbers are kept as text
    // without N and E. Its text joins the message without a <br>, so Lager and Brand become
    // LagerBrand. Without coordinates it is read like the other pieces. A missing longitude still
    // leaves the latitude set.
    const WittRow rows[] = {
        {"coordinates in the last piece", pos(1, 1), "(F2):Am Markt 5:Brand;N52.1 E7.2",
            {"F2", "Brand", "Am Markt 5 "}, "52.1", "7.2"},
        {"its text joins the message without separator", pos(2, 2), "(F2):Lager:Am Markt 5:Brand;N52.1 E7.2",
            {"F2", "LagerBrand", "Am Markt 5 "}, "52.1", "7.2"},
        {"one piece is the last piece", none, "Brand;N52 E7", {"Alarm!", "Brand", ""}, "52", "7"},
        {"list keyword kept", listKeyword, "(F2):Brand;N1 E2", {"Feuer 2", "Brand", ""}, "1", "2"},
        {"no coordinates: read like the others", pos(1, 1), "(F2):Am Markt 5:Brand",
            {"F2", "Brand", "Am Markt 5 "}, nullptr, nullptr, "; Koordinaten nicht gefunden! Brand"},
        {"no longitude", pos(1, 1), "(F2):Brand;N52.1", {"F2", "Brand", ""}, "52.1", nullptr,
            "Index 1 out of bounds for length 1"},
        {"blank last piece skipped", pos(1, -1), "(F2):Brand: ", {"F2", "Brand", ""}, nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Evaluation ev = run(witt, r.setup, r.text);
        EXPECT_EQ(ev.type, u(r.out.type));
        EXPECT_EQ(sentText(ev), u(r.out.text));
        EXPECT_EQ(ev.adress, u(r.out.adress));
        EXPECT_EQ(ev.mLat, r.lat ? u(r.lat) : QString());
        // QString treats a null text as equal to an empty one, so absence needs its own check.
        EXPECT_EQ(ev.mLat.isNull(), r.lat == nullptr);
        EXPECT_EQ(ev.mLong, r.lon ? u(r.lon) : QString());
        EXPECT_EQ(ev.mLong.isNull(), r.lon == nullptr);
        if (r.logged) {
            EXPECT_TRUE(log().has(Level::Warning, u(r.logged))) << r.logged;
        }
    }
}

// ---- hand-over ------------------------------------------------------------------------------

TEST_F(Formats, EachModeRunsItsFormat)
{
    // Indexed by mode: the order must be that of the DME_ constants, with one entry for each mode
    // up to DME_HH. A new mode without an entry would make the loops below read past the end.
    const char* first[] = {"AS B searching last Separator cs: ", "AS W", "Bschweig started: ", "Monta started: ",
        "Laatzen started: ", "AS M", "Berlin2", "AS B3 searching last Separator", "; MITTE EIN started: ",
        "Quick started: ", "Witt started: ", "Goett started: ", "HH started: "};
    const auto ran = [&](int mode) {
        for (const QString& m : log().messages()) {
            // These two markers are short, so they must match the whole entry and not just its
            // beginning.
            if (m.startsWith(u(first[mode])) && (mode != 1 || m == u("AS W")) && (mode != 5 || m == u("AS M")))
                return true;
        }
        return false;
    };
    for (int mode = DME_BERLIN; mode <= DME_HH; ++mode) {
        SCOPED_TRACE(mode);
        resetEvaluation();
        Core::level.set(3);
        Core::dmeMODE.set(mode);
        // Entries left by the mode before would make ran() true for that mode as well.
        log().clear();
        AlertParser(u("Text ohne Treffer")).evaluate();
        EXPECT_TRUE(log().has(Level::Fine, u("Clvl and !fA")));
        // Each mode is checked against all formats, so a second format running along is noticed
        // too.
        for (int other = DME_BERLIN; other <= DME_HH; ++other)
            EXPECT_EQ(ran(other), other == mode) << "format " << other;
    }
    EXPECT_EQ(forMode(-1), nullptr);
    EXPECT_EQ(forMode(13), nullptr);
}

struct PlanRow {
    const char* name;
    // Takes no Evaluation: the row hands only its text to AlertParser, so a setup works through
    // the settings in Core.
    std::function<void()> setup;
    const char* text;
    Sent out;
};

// Whole evaluations: the format's values through the send tail (street fix included).
TEST_F(Formats, ThroughTheEvaluator)
{
    // In the Berlin3 row the final address starts behind the number 123, not right behind the
    // colon, and the text gets its <br> at the same place. In the Hamburg row the street fix turns
    // Hauptstr into Hauptstraße.
    const PlanRow rows[] = {
        {"Berlin", [] { Core::dmeMODE.set(DME_BERLIN); }, "F3 Brand Einsatz-Nr: 4711 Ort: Am Markt 5",
            {"Alarm!", "F3 Brand Einsatz-Nr: 4711 Ort: Am Markt 5", " Am Markt 5"}},
        {"Berlin3 cuts at the number in the whole text",
            [] {
                Core::dmeMODE.set(DME_BERLIN3);
                Core::alertCodes.replace({type("F3", "Feuer 3")});
            },
            "Alarm F3 Brand E:123 Am Markt 5", {"Feuer 3", "Alarm F3 Brand E:123<br> Am Markt 5", " Am Markt 5"}},
        {"Hamburg", [] { Core::dmeMODE.set(DME_HH); positions(1, 2); }, "12:30 F2;Hauptstr;5;Brand: Lager",
            {" F2", "Alarmiert:  Lager<br>Brand", "Hauptstraße 5 "}},
        {"Goett", [] { Core::dmeMODE.set(DME_GOETT); }, "Stiwo: F2 Ort: Am Markt 5 Meldung: Brand Enr: 1",
            {"F2", "Brand<br>Enr: 1", "Am Markt 5"}},
        {"Braunschweig sends the message part", [] { Core::dmeMODE.set(DME_BRAUNSCHWEIG); positions(1, 3); },
            "F2: A;B;C;D;12:30;x", {"F2", "D<br> A<br>", "B C"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The settings in Core are shared by all rows, so each row resets first and applies its
        // own values after that.
        resetEvaluation();
        Core::level.set(4);
        r.setup();
        const SendPlan plan = AlertParser(u(r.text)).evaluate();
        EXPECT_EQ(plan.type, u(r.out.type));
        EXPECT_EQ(plan.msg, u(r.out.text));
        EXPECT_EQ(plan.adress, u(r.out.adress));
    }

    resetEvaluation();
    Core::level.set(4);
    Core::dmeMODE.set(DME_QUICK);
    EXPECT_TRUE(AlertParser(u("a;F2;c;d;e;f;g;h;i;j;k;l;m;n;o;p;SR")).evaluate().priority);
    // There is no reset here: the level stays as set, and only the mode changes.
    Core::dmeMODE.set(DME_WITT);
    const SendPlan witt = AlertParser(u("(F2):Brand;N52.1 E7.2")).evaluate();
    EXPECT_EQ(witt.lat, u("52.1"));
    EXPECT_EQ(witt.lon, u("7.2"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
