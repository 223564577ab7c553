// The text form of "settings.txt": the reading grammar, the writer's escapes, and agreement
// with the JDK's properties reader and writer, the reference for this format.
#include "prefs/PropertiesFormat.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using Table = PropertiesFormat::Table;

namespace {

// One file text with the table that must come of it. With malformed set, the whole text has to be
// refused: expected stays empty and is not compared.
struct GrammarCase {
    const char* name;
    QByteArray text; // bytes of the file (ISO 8859-1)
    Table expected;
    bool malformed = false;
};

// Stops at the first zero byte, so a case cannot hold an embedded NUL.
QByteArray bytes(const char* s) { return QByteArray(s); }

// Takes UTF-16 literals, so the expected characters do not hang on the encoding of narrow
// literals. A character outside the BMP arrives as two surrogates, the way QString stores it.
QString u(const char16_t* s) { return QString::fromUtf16(s); }

// Both the parser test and the JDK comparison walk this list, so a new case must state what the
// JDK makes of it and not only what our parser returns.
std::vector<GrammarCase> grammarCases()
{
    // The number of backslashes before a line end decides whether the line goes on. One joins the
    // next line. Two are an escaped backslash, so the line ends there: a=x followed by two
    // backslashes gives the value x with one backslash, and b=y is a line of its own.
    return {
        {"plain", bytes("a=b\n"), {{"a", "b"}}},
        {"blanks around the separator, trailing blanks kept", bytes("  a  =  b  \n"), {{"a", "b  "}}},
        {"colon", bytes("a:b"), {{"a", "b"}}},
        {"blank as separator", bytes("a b"), {{"a", "b"}}},
        {"tab then equals", bytes("a\t= b"), {{"a", "b"}}},
        {"form feed as blank", bytes("a\fb"), {{"a", "b"}}},
        {"second separator belongs to the value", bytes("a=:b"), {{"a", ":b"}}},
        {"equals inside the value", bytes("a=b=c"), {{"a", "b=c"}}},
        {"escaped equals in key", bytes("a\\=b=c"), {{"a=b", "c"}}},
        {"escaped colon and blank in key", bytes("a\\:b\\ c=d"), {{"a:b c", "d"}}},
        {"escaped leading blank in value", bytes("a=\\ b"), {{"a", " b"}}},
        {"key only", bytes("a\n"), {{"a", ""}}},
        {"empty value", bytes("a=\n"), {{"a", ""}}},
        {"empty key", bytes("=b\n"), {{"", "b"}}},
        {"comments and blank lines", bytes("#x=1\n  ! y=2\n\n   \n\t#z\na=1\n"), {{"a", "1"}}},
        {"comment ending in a backslash does not continue", bytes("#c\\\na=1\n"), {{"a", "1"}}},
        {"CRLF, CR and LF endings", bytes("a=1\r\nb=2\rc=3\n"), {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"continuation drops leading blanks", bytes("a=one\\\n    two\\\r\n\tthree\n"), {{"a", "onetwothree"}}},
        {"continuation in the key", bytes("ke\\\n  y=v"), {{"key", "v"}}},
        {"even backslashes do not continue", bytes("a=x\\\\\nb=y\n"), {{"a", "x\\"}, {"b", "y"}}},
        {"continued line is no comment", bytes("a=x\\\n#y\n"), {{"a", "x#y"}}},
        {"continuation onto an empty line ends the value", bytes("a=x\\\n\nb=1\n"), {{"a", "x"}, {"b", "1"}}},
        {"backslash at the end of the file", bytes("a=b\\"), {{"a", "b"}}},
        {"character escapes", bytes("a=\\t\\n\\r\\f\\q\\#\\!\\=\\:\\\\"), {{"a", "\t\n\r\fq#!=:\\"}}},
        {"unicode escapes, both cases", bytes("k\\u0041=\\u00E4\\u00f6"), {{"kA", u(u"\u00e4\u00f6")}}},
        {"outside the BMP", bytes("a=\\uD83D\\uDE00"), {{"a", u(u"\U0001F600")}}},
        {"raw ISO 8859-1 byte", bytes("a=\xe4\xdf"), {{"a", u(u"\u00e4\u00df")}}},
        {"later duplicate wins", bytes("a=1\nb=x\na=2\n"), {{"a", "2"}, {"b", "x"}}},
        {"malformed unicode digit", bytes("a=1\nb=\\u00G1\n"), {}, true},
        {"unicode escape cut short", bytes("a=\\u12"), {}, true},
    };
}

// A key and value with the exact line the writer must make of them, without its line end.
struct RoundTrip {
    QString key;
    QString value;
    const char* line; // the key line as written
};

// Keys and values are escaped differently. Every blank in a key gets a backslash, but in a value
// only a leading one, as the reader would drop it. The value of two blanks in the last row is thus
// written as backslash, blank, blank. Control characters and everything from U+007F up become
// upper-case unicode escapes.
std::vector<RoundTrip> roundTrips()
{
    return {
        {"city", "Musterstadt ", "city=Musterstadt "},
        {"k", " lead", "k=\\ lead"},
        {"k", "a b", "k=a b"},
        {"key with blank", "v", "key\\ with\\ blank=v"},
        {"k", "=:#!\\", "k=\\=\\:\\#\\!\\\\"},
        {"k=:#!", "v", "k\\=\\:\\#\\!=v"},
        {"k", "\t\n\r\f", "k=\\t\\n\\r\\f"},
        {"k", u(u"\u0001\u001f\u007f"), "k=\\u0001\\u001F\\u007F"},
        {"k", u(u"Stra\u00dfe \u00e4"), "k=Stra\\u00DFe \\u00E4"},
        {"k", u(u"\U0001F600"), "k=\\uD83D\\uDE00"},
        {"k", u(u"\u20ac"), "k=\\u20AC"},
        {"msgSep", "<br>", "msgSep=<br>"},
        {"", "", "="},
        {"k", "  ", "k=\\  "},
    };
}

// Writes four upper-case hex digits for each UTF-16 unit, so that no blank, line break or
// non-Latin character can disturb the line-based exchange with Java. "ab" becomes 00610062.
QString hexOf(const QString& s)
{
    // A dash stands for the empty string, so both fields of a line are always visible.
    if (s.isEmpty())
        return QStringLiteral("-");
    QString out;
    for (QChar c : s)
        out += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return out;
}

// Reverses hexOf. An incomplete group at the end is ignored, and a group that is not hex turns
// into U+0000, because toUShort returns 0 on failure.
QString fromHex(const QString& h)
{
    // This is a null QString, which Qt compares as equal to an empty one, so table comparisons
    // still hold.
    if (h == QLatin1String("-"))
        return QString();
    QString out;
    for (qsizetype i = 0; i + 4 <= h.size(); i += 4)
        out += QChar(static_cast<char16_t>(h.mid(i, 4).toUShort(nullptr, 16)));
    return out;
}

// The JDK reads each file; its view comes back as a table (or nullopt when it refused the file).
std::vector<std::optional<Table>> javaLoad(const QTemporaryDir& dir, const std::vector<QByteArray>& files)
{
    // One Java process handles all files: after the mode word come pairs of input and output path.
    // The java command must be on the PATH and able to run a source file directly.
    QStringList args{TestSupport::supportDir() + QStringLiteral("/PropsPeer.java"), QStringLiteral("load")};
    for (size_t i = 0; i < files.size(); ++i) {
        const QString in = dir.filePath(QStringLiteral("in%1.properties").arg(i));
        QFile f(in);
        // ASSERT macros need a void function, so this helper can only use EXPECT. After a failure
        // it carries on, and the test fails at the end.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(files[i]);
        // Closing flushes the buffered bytes, which Java reads later by file name.
        f.close();
        args << in << dir.filePath(QStringLiteral("out%1.hex").arg(i));
    }
    QProcess java;
    java.start(QStringLiteral("java"), args);
    // Returns false both when Java could not be started and when it is still running after two
    // minutes.
    EXPECT_TRUE(java.waitForFinished(120000));
    EXPECT_EQ(java.exitCode(), 0) << java.readAllStandardError().toStdString();
    std::vector<std::optional<Table>> out;
    for (size_t i = 0; i < files.size(); ++i) {
        QFile f(dir.filePath(QStringLiteral("out%1.hex").arg(i)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(f.readAll());
        // R is not a hex digit, so a table line cannot be mistaken for this marker. An empty
        // output file is not a refusal but an empty table.
        if (text.startsWith(QLatin1String("ERROR"))) {
            out.emplace_back(std::nullopt);
            continue;
        }
        Table t;
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList kv = line.split(QLatin1Char(' '));
            // value() yields an empty string for a missing field, where an index would be out of
            // range.
            t[fromHex(kv.value(0))] = fromHex(kv.value(1));
        }
        out.emplace_back(t);
    }
    return out;
}

// Accepts a line such as "#Fri Dec 18 23:01:59 CET 2026". The zone may be any run without blanks,
// as its name depends on the machine. Whether the weekday fits the date is not checked.
const QRegularExpression kTimeStamp(QStringLiteral(
    "^#(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-3]\\d "
    "[0-2]\\d:[0-5]\\d:[0-5]\\d \\S+ \\d{4}$"));

} // namespace

TEST(PropertiesGrammar, ReadsEveryCase)
{
    for (const auto& c : grammarCases()) {
        Table t;
        QString error;
        const bool ok = PropertiesFormat::parse(c.text, &t, &error);
        if (c.malformed) {
            EXPECT_FALSE(ok) << c.name;
            // Both malformed cases must give this one text, the wording of the JDK's own
            // exception.
            EXPECT_EQ(error, QStringLiteral("Malformed \\uxxxx encoding.")) << c.name;
        } else {
            ASSERT_TRUE(ok) << c.name << ": " << error.toStdString();
            EXPECT_EQ(t, c.expected) << c.name;
        }
    }
}

TEST(PropertiesGrammar, WritesEscapesAndReadsThemBack)
{
    for (const auto& r : roundTrips()) {
        // Each pair is written alone, because many of them share the key "k" and would replace one
        // another in one table.
        const Table one{{r.key, r.value}};
        const QByteArray text = PropertiesFormat::write(one, QStringLiteral("FilePreferences"),
                                                        QDateTime::currentDateTime(), "\n");
        const QList<QByteArray> lines = text.split('\n');
        ASSERT_EQ(lines.size(), 4) << r.line; // two comments, the key line, the empty rest
        EXPECT_EQ(lines[0], QByteArray("#FilePreferences"));
        EXPECT_TRUE(kTimeStamp.match(QString::fromLatin1(lines[1])).hasMatch()) << lines[1].toStdString();
        EXPECT_EQ(lines[2], QByteArray(r.line));
        // The file must be plain ASCII, time stamp included. Without the cast, a byte from 0x80 up
        // would be negative where char is signed and would pass the comparison.
        for (char ch : text)
            EXPECT_TRUE(static_cast<unsigned char>(ch) < 0x80) << r.line;
        Table back;
        QString error;
        ASSERT_TRUE(PropertiesFormat::parse(text, &back, &error)) << r.line;
        EXPECT_EQ(back, one) << r.line;
    }
}

TEST(PropertiesGrammar, TimeStampIsEnglishLocalTime)
{
    // A QDateTime made from date and time alone is local time. The C locale gives English names
    // whatever the system language is, so the second value reads "Sun Jul 04 03:04:05", then the
    // zone and 2027. Dates in winter and summer cover both zone names where clocks change.
    for (const QDateTime& when : {QDateTime(QDate(2026, 12, 18), QTime(23, 1, 59)), QDateTime(QDate(2027, 7, 4), QTime(3, 4, 5)),
                                  QDateTime(QDate(1999, 2, 28), QTime(0, 0, 0))})
        EXPECT_EQ(PropertiesFormat::timeStamp(when), QLocale::c().toString(when, QStringLiteral("ddd MMM dd HH:mm:ss t yyyy")));
}

TEST(PropertiesGrammar, WindowsLineEndsReadTheSame)
{
    // The value with blanks at both ends would show a carriage return left on the line, as
    // trailing characters belong to the value.
    const Table t{{"a", "1"}, {"b", " x "}};
    Table back;
    QString error;
    ASSERT_TRUE(PropertiesFormat::parse(PropertiesFormat::write(t, "FilePreferences", QDateTime::currentDateTime(), "\r\n"),
                                        &back, &error));
    EXPECT_EQ(back, t);
}

// The JDK is the reference: it must read each grammar case as we do, read our files as we
// wrote them, and its own files must read the same here.
TEST(PropertiesGrammar, AgreesWithTheJdk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The order matters: the grammar cases come first and the merged table last, so java[i]
    // belongs to cases[i] and java.back() to the table.
    std::vector<QByteArray> files;
    const auto cases = grammarCases();
    for (const auto& c : cases)
        files.push_back(c.text);
    Table all;
    // The current size is added to each key to keep repeated ones apart: "city#0", "k#1", "k#2".
    // The added # also makes every key need an escape.
    for (const auto& r : roundTrips())
        all[r.key + QStringLiteral("#") + QString::number(all.size())] = r.value;
    // The expected values of the grammar cases join the table under their own prefix. With the 14
    // round trips already in, the first key is "g.a14". Malformed cases have no entries and add
    // nothing.
    for (const auto& c : cases)
        for (const auto& [k, v] : c.expected)
            all[QStringLiteral("g.") + k + QString::number(all.size())] = v;
    files.push_back(PropertiesFormat::write(all, "FilePreferences", QDateTime::currentDateTime(), "\n"));

    const auto java = javaLoad(dir, files);
    // The loop below indexes java by case number, so a wrong size must end the test here.
    ASSERT_EQ(java.size(), files.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].malformed)
            EXPECT_FALSE(java[i].has_value()) << cases[i].name;
        else
            EXPECT_EQ(java[i], std::optional<Table>(cases[i].expected)) << cases[i].name;
    }
    EXPECT_EQ(java.back(), std::optional<Table>(all)) << "our writer, read by the JDK";

    // The JDK writes the same table; we read its file.
    QFile hex(dir.filePath(QStringLiteral("table.hex")));
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    // Same line form as javaLoad reads: key, blank, value, both in hex. Only ASCII comes out of
    // hexOf, so toLatin1 loses nothing.
    for (const auto& [k, v] : all)
        hex.write((hexOf(k) + QLatin1Char(' ') + hexOf(v) + QLatin1Char('\n')).toLatin1());
    hex.close();
    const QString jdkFile = dir.filePath(QStringLiteral("jdk.properties"));
    QProcess java2;
    java2.start(QStringLiteral("java"), {TestSupport::supportDir() + QStringLiteral("/PropsPeer.java"),
                                         QStringLiteral("store"), hex.fileName(), jdkFile});
    ASSERT_TRUE(java2.waitForFinished(120000));
    ASSERT_EQ(java2.exitCode(), 0) << java2.readAllStandardError().toStdString();
    QFile written(jdkFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray jdkBytes = written.readAll();
    Table ours;
    QString error;
    ASSERT_TRUE(PropertiesFormat::parse(jdkBytes, &ours, &error)) << error.toStdString();
    // Tables are compared, not bytes, so the order in which the JDK writes its keys does not
    // matter.
    EXPECT_EQ(ours, all);
    // Its comment and time-stamp lines have the layout ours have.
    const QList<QByteArray> lines = jdkBytes.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QByteArray("#FilePreferences"));
    EXPECT_TRUE(kTimeStamp.match(QString::fromLatin1(lines[1])).hasMatch()) << lines[1].toStdString();
}

int main(int argc, char** argv)
{
    // Created before the tests and alive until they end, as Qt classes such as QProcess expect an
    // application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
