// The device framings as functions of chunk sequences: what each decoder's byte stream turns into.
#include "serial/SerialFramer.h"
#include "serial/SerialText.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// "41 42 43|0D|0A|00" -> one chunk per group.
QList<QByteArray> chunks(const char* hex)
{
    // Splitting comes before the hex decoding, so the group borders survive as chunk borders:
    // "0D|0A" gives two chunks of one byte, "0D0A" one chunk of two. The framers treat these
    // differently, so where a bar stands is part of the test input.
    QList<QByteArray> out;
    for (const QString& group : QString::fromLatin1(hex).split(QLatin1Char('|')))
        out.append(QByteArray::fromHex(group.toLatin1()));
    return out;
}

// Keeps only the alarm texts, in the order they were raised. Logs, events and dumps fall away, so
// a sequence that raises no alarm gives an empty list.
QStringList alarms(const FramerActions& actions)
{
    QStringList out;
    for (const auto& a : actions)
        if (a.kind == FramerAction::Kind::Alarm)
            out.append(a.text);
    return out;
}

// The length is passed by hand because these texts hold NULs, at which a conversion without a
// length would stop. It counts UTF-16 units without the literal's own terminator: u"\r\0\n" is 3.
QString text(const char16_t* s, qsizetype n) { return QString(reinterpret_cast<const QChar*>(s), n); }

// For failure messages: one action per line, with kind and level as their enum numbers.
std::string show(const FramerActions& actions)
{
    std::string out;
    for (const auto& a : actions)
        out += std::to_string(static_cast<int>(a.kind)) + "/" + std::to_string(static_cast<int>(a.level)) + ":"
            + a.text.toStdString() + "\n";
    return out;
}

struct Case {
    const char* name;
    int type;
    // Not only a matter of extra output: for type 1 the bytes 0D, 00, 0A, 00 raise an alarm with
    // this off and none with it on.
    bool devPrint;
    const char* hex;
    // Alarm texts in order; an empty list means the sequence must raise none.
    QStringList expected;
};

} // namespace

TEST(SerialFramers, MessagesFromChunkSequences)
{
    // Example, "sp other byte clears flags": 0D is noted, 58 cancels it, so the following 0A and
    // 00 are kept as text. Only the later 0D, 0A, 00 ends the message, which is then CR, X, LF,
    // NUL, CR, LF: 6 units.
    const Case cases[] = {
        // Swissphone BOSS: NUL after CR and LF ends a message; the NUL is not part of it.
        {"sp basic", 1, false, "414243|0D|0A|00", {QStringLiteral("ABC\r\n")}},
        {"sp other byte clears flags, all kept for next", 1, false, "0D|58|0A|00|0D|0A|00",
            {text(u"\rX\n\0\r\n", 6)}},
        {"sp NUL before LF is kept", 1, false, "0D|00|0A|00", {text(u"\r\0\n", 3)}},
        {"sp dump mode: NUL clears flags", 1, true, "0D|00|0A|00", {}},
        {"sp chunk starting with CR keeps its letters", 1, false, "0D414243|0A|00", {QStringLiteral("\rABC\n")}},
        {"sp only the first byte counts", 1, false, "41000D|0A|00|0D0041|0A00|00",
            {text(u"A\0\r\n\0\r\0A\n\0", 10)}},
        {"sp LF without CR", 1, false, "41|0A|00|0D|0A|00", {text(u"A\n\0\r\n", 5)}},
        {"sp windows-1252", 1, false, "80E481|0D|0A|00", {QString::fromUtf8("€ä\u0081\r\n")}},
        {"sp two messages", 1, false, "41|0D|0A|00|42|0D|0A|00", {QStringLiteral("A\r\n"), QStringLiteral("B\r\n")}},
        {"sp unfinished message dropped", 1, false, "414243|0D|0A", {}},
        // Oelmann: ETX ends; "<", CR, LF chunks dropped whole.
        {"oe basic", 2, false, "3C|54455854|0D|0A|03", {QStringLiteral("TEXT")}},
        {"oe lone ETX", 2, false, "03", {}},
        {"oe CR chunk drops its letters", 2, false, "0D414243|5859|03", {QStringLiteral("XY")}},
        {"oe NUL inside and first", 2, false, "410042|0041|03", {text(u"A\0B\0A", 5)}},
        {"oe two messages, empty between", 2, false, "41|03|03|42|03", {QStringLiteral("A"), QStringLiteral("B")}},
        {"oe windows-1252", 2, false, "80FC|03", {QString::fromUtf8("€ü")}},
        {"oe unfinished dropped", 2, false, "41|42", {}},
        // Polarion Box: header CR LF CR LF, rest of that line skipped, message up to CR..LF.
        {"pol basic", 3, false, "0D|0A|0D|0A|78|0D|0A|414C41524D20E4|0D|0A", {QString::fromUtf8("ALARM ä")}},
        {"pol ISO 8859-1", 3, false, "0D|0A|0D|0A|0D|0A|80A4|0D|0A", {QString::fromUtf8("\u0080¤")}},
        {"pol CR chunk drops its letters", 3, false, "0D|0A|0D|0A|0D|0A|41|0D4243|0A", {QStringLiteral("A")}},
        {"pol LF without CR dropped", 3, false, "0D|0A|0D|0A|0D|0A|41|0A|42|0D|0A", {QStringLiteral("AB")}},
        {"pol CR then text still ends at LF", 3, false, "0D|0A|0D|0A|0D|0A|41|0D|42|0A", {QStringLiteral("AB")}},
        {"pol NUL inside", 3, false, "0D|0A|0D|0A|0D|0A|410042|0D|0A", {text(u"A\0B", 3)}},
        {"pol broken header starts over", 3, false, "0D|0A|58|0D|0A|0D|0A|0D|0A|41|0D|0A", {QStringLiteral("A")}},
        {"pol text before header ignored", 3, false, "4142|0D|0A|0D|0A|0D|0A|43|0D|0A", {QStringLiteral("C")}},
        {"pol header again for second message", 3, false,
            "0D|0A|0D|0A|0D|0A|41|0D|0A|42|0D|0A|0D|0A|0D|0A|43|0D|0A", {QStringLiteral("A"), QStringLiteral("C")}},
        {"pol unfinished dropped", 3, false, "0D|0A|0D|0A|0D|0A|41|0D", {}},
        {"unknown type", 7, false, "41|0D|0A|00|03", {}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, since all rows share the one expectation below, and a failed
        // row does not stop the rest.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(alarms(SerialFramer::frame(c.type, c.devPrint, chunks(c.hex))), c.expected);
    }
}

// Compares complete action lists, so an additional, missing or reordered action fails here
// although the alarm texts alone would still match.
TEST(SerialFramers, AlarmActionsInOrder)
{
    using A = FramerAction;
    // Expected for type 1 and again for type 3, which reports with the same wording.
    const QString sp = QStringLiteral("Schnittelle SP: Alarm wird ausgelöst.");
    const QString started = QStringLiteral("SerialReader für Swissphone gestartet");
    EXPECT_EQ(SerialFramer::frame(1, false, chunks("41|0D|0A|00")),
        (FramerActions{A::event(started), A::log(Level::Fine, started), A::event(sp), A::alarm(QStringLiteral("A\r\n")),
            A::log(Level::Info, QStringLiteral("SP Alarm an AlertParser gegangen: A\r\n")),
            A::log(Level::Fine, QStringLiteral("SP one two auf false")),
            A::log(Level::Info, QStringLiteral("SP: Schnittstelle geschlossen."))}));

    // The first ETX finds no text and leaves only a log line; 41 and the second ETX then raise the
    // alarm.
    EXPECT_EQ(SerialFramer::frame(2, false, chunks("03|41|03")),
        (FramerActions{A::log(Level::Info, QStringLiteral("SerialReader für Oelmann gestartet")),
            A::log(Level::Fine, QStringLiteral("OE Alarm zeichen aber sbMsg noch leer...")),
            A::event(QStringLiteral("Schnittelle OE: Alarm wird ausgelöst.")), A::alarm(QStringLiteral("A")),
            A::log(Level::Finest, QStringLiteral("OE Alarm an AlertParser gegangen: A")),
            A::log(Level::Info, QStringLiteral("OE: Schnittstelle geschlossen."))}));

    // The Polarion Box logs nothing at start and end and reports like the Swissphone.
    EXPECT_EQ(SerialFramer::frame(3, true, chunks("0D|0A|0D|0A|0D|0A|41|0D|0A")),
        (FramerActions{A::event(sp), A::alarm(QStringLiteral("A")),
            A::log(Level::Info, QStringLiteral("SP Alarm an AlertParser gegangen: A"))}));
}

TEST(SerialFramers, DeveloperDump)
{
    // First byte of every chunk, a line break after every 13 values; Swissphone and Oelmann only.
    QList<QByteArray> many;
    // Fourteen chunks are one more than a dump line holds, so the break shows. The "xyz" tail
    // would appear if more than the first byte were dumped. The thirteenth chunk starts with 3C,
    // which Oelmann drops from the message but still dumps.
    for (int i = 0; i < 14; ++i)
        many.append(QByteArray(1, char(0x30 + i)) + "xyz");
    QString dumped;
    for (const auto& a : SerialFramer::frame(2, true, many))
        if (a.kind == FramerAction::Kind::Dump)
            dumped += a.text;
    // The pieces are joined first, so the break is checked by its place in the text: after the
    // blank that follows the thirteenth value.
    EXPECT_EQ(dumped, QStringLiteral("30 31 32 33 34 35 36 37 38 39 3A 3B 3C \n3D "));

    const auto sp = SerialFramer::frame(1, true, chunks("0D|0A|ff|00"));
    QStringList lines;
    // Kinds other than log and dump become empty entries. The checks below match whole entries, so
    // "0D " has to be the full text of one action.
    for (const auto& a : sp)
        lines.append(a.kind == FramerAction::Kind::Log ? a.text : a.kind == FramerAction::Kind::Dump ? a.text : QString());
    EXPECT_TRUE(lines.contains(QStringLiteral("0D "))) << show(sp);
    EXPECT_TRUE(lines.contains(QStringLiteral("FF "))) << show(sp);
    EXPECT_TRUE(lines.contains(QStringLiteral("SerialReader 1. Bedingung erfüllt"))) << show(sp);
    EXPECT_TRUE(lines.contains(QStringLiteral("SerialReader 1. und 2. Bedingung erfüllt"))) << show(sp);

    // Without the switch, and for the other types, no dump and no extra lines.
    for (int type : {0, 3})
        for (const auto& a : SerialFramer::frame(type, true, chunks("0D|0A|0D|0A|41|0D|0A|31")))
            EXPECT_NE(a.kind, FramerAction::Kind::Dump) << type;
    // The same CR, LF, NUL ending with the switch off; the word "Bedingung" covers both condition
    // lines.
    for (const auto& a : SerialFramer::frame(1, false, chunks("0D|0A|00"))) {
        EXPECT_NE(a.kind, FramerAction::Kind::Dump);
        EXPECT_FALSE(a.text.contains(QStringLiteral("Bedingung")));
    }
}

// The chunk as a whole must be the single byte 31. A line end, a second 31 or a NUL on either side
// turns it into RelayOther.
TEST(SerialFramers, RelaySendsOnlyForExactlyOne)
{
    const struct {
        const char* hex;
        bool send;
    } cases[] = {{"31", true}, {"310D0A", false}, {"3131", false}, {"30", false}, {"0031", false}, {"3100", false}};
    for (const auto& c : cases) {
        // A new framer per row, so nothing fed earlier can influence the result.
        auto framer = SerialFramer::create(0, false);
        const auto actions = framer->feed(QByteArray::fromHex(c.hex));
        // Stops the test here, because the next line reads the first action and needs it to exist.
        ASSERT_EQ(actions.size(), 1u) << c.hex;
        EXPECT_EQ(actions[0].kind, c.send ? FramerAction::Kind::RelaySend : FramerAction::Kind::RelayOther) << c.hex;
    }
    auto framer = SerialFramer::create(0, true);
    EXPECT_EQ(framer->start(),
        FramerActions{FramerAction::log(Level::Fine, QStringLiteral("SerialReader für binäres Relais gestartet."))});
    EXPECT_EQ(framer->finish(),
        FramerActions{FramerAction::log(Level::Info, QStringLiteral("Binäre Schnittstelle geschlossen."))});
    // 4 and -1 lie just outside the types 0 to 3 used in these tests. The result is null, so a
    // caller has to check it before feeding.
    EXPECT_EQ(SerialFramer::create(4, false), nullptr);
    EXPECT_EQ(SerialFramer::create(-1, false), nullptr);
}

TEST(SerialText, Windows1252WholeHighRange)
{
    QByteArray all;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString t = SerialText::fromWindows1252(all);
    // One character per byte is what lets the checks below use the byte value as index; a shorter
    // text must stop the test before them.
    ASSERT_EQ(t.size(), 256);
    EXPECT_EQ(t[0x00].unicode(), 0x0000);
    EXPECT_EQ(t[0x41].unicode(), 0x0041);
    // 80 to 9F is where Windows-1252 departs from Latin-1: 80 is the euro sign.
    EXPECT_EQ(t[0x80].unicode(), 0x20AC);
    EXPECT_EQ(t[0x8A].unicode(), 0x0160);
    // 8D has no character in Windows-1252 and keeps its own value instead of becoming a
    // replacement character.
    EXPECT_EQ(t[0x8D].unicode(), 0x008D);
    EXPECT_EQ(t[0x9F].unicode(), 0x0178);
    EXPECT_EQ(t[0xA0].unicode(), 0x00A0);
    EXPECT_EQ(t[0xE4].unicode(), 0x00E4);
    EXPECT_EQ(t[0xFF].unicode(), 0x00FF);
    // The same byte read as Latin-1 stays U+0080, the difference the Polarion row with 80A4 relies
    // on.
    EXPECT_EQ(SerialText::fromLatin1(all)[0x80].unicode(), 0x0080);
    EXPECT_EQ(SerialText::hexByte(char(0x0d)), QStringLiteral("0D"));
    // Where char is signed, FF is negative; it must still give two digits, not a sign-extended
    // value.
    EXPECT_EQ(SerialText::hexByte(char(0xff)), QStringLiteral("FF"));
}

// No Qt application object is created, so tests added here cannot rely on a running event loop.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
