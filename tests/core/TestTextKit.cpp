// The text rules against tables of cases, with the cases where Qt's own functions give a
// different answer shown side by side.
#include "log/Logger.h"
#include "text/TextKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

using namespace TextKit;

namespace {

// Checks the text rules of TextKit: trimming, splitting, replacing and matching by pattern, strict
// number parsing and formatting, form encoding, checked access and line splitting. Most tests run
// a local table through one function and print the failing input. Refused input shows up as
// std::nullopt, while a bad pattern or an exhausted match limit is also read from the log through
// ScopedLogCapture. The helper below builds text from UTF-16 literals, which allows control
// characters and lone surrogates; it stops at the first zero unit, so NUL has to be added as
// QChar(0).
QString u(const char16_t* s) { return QString::fromUtf16(s); }

} // namespace

// Units from U+0000 to U+0020 go from both ends, and inner ones stay. In the last case NUL, U+001F
// and the blank are removed, while U+0021 is the first unit that is kept.
TEST(TextKitTrim, RemovesUnitsUpToBlankOnly)
{
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral(" \t\r\n a b \n"), QStringLiteral("a b")},
        {u(u"\u0001x\u0001"), QStringLiteral("x")},   // control characters go
        {u(u"\u00A0x\u00A0"), u(u"\u00A0x\u00A0")},   // no-break space stays
        {u(u"\u2003x"), u(u"\u2003x")},               // em space stays
        {QString(QChar(0)) + u(u"\u001F\u0020x\u0021") + QChar(0), u(u"x\u0021")},
    };
    // QString compares null and empty as equal, so the table does not settle which of the two a
    // blank text gives.
    for (const Case& c : cases)
        EXPECT_EQ(trim(c.in), c.out) << c.in.toStdString();

    // Where Qt's trimmed() differs.
    EXPECT_EQ(u(u"\u00A0x").trimmed(), QStringLiteral("x"));
    // trimmed() goes by the Unicode space property: it takes the no-break space but leaves the
    // control character, the reverse of trim().
    EXPECT_EQ(u(u"\u0001x").trimmed(), u(u"\u0001x"));
}

TEST(TextKitSplit, LimitAndEmptyPieces)
{
    struct Case {
        QString text;
        QString pattern;
        int limit;
        QStringList out;
    };
    // With limit 0, "a,b,,c,," first gives a, b, an empty piece, c and two empty pieces; the last
    // two are dropped. For ",,," nothing is left, so the list is empty. An empty text has no match
    // at all and comes back as one empty piece, which is not dropped.
    const Case cases[] = {
        // limit 0: trailing empty pieces dropped, inner and leading ones kept
        {QStringLiteral("a,b,,c,,"), QStringLiteral(","), 0, {"a", "b", "", "c"}},
        {QStringLiteral(",a"), QStringLiteral(","), 0, {"", "a"}},
        {QStringLiteral(",,,"), QStringLiteral(","), 0, {}},
        {QStringLiteral(","), QStringLiteral(","), 0, {}},
        {QString(), QStringLiteral(","), 0, {""}},
        {QStringLiteral("abc"), QStringLiteral(","), 0, {"abc"}},
        // negative: everything kept
        {QStringLiteral("a,b,,"), QStringLiteral(","), -1, {"a", "b", "", ""}},
        {QStringLiteral(","), QStringLiteral(","), -1, {"", ""}},
        {QString(), QStringLiteral(","), -1, {""}},
        // positive: at most limit pieces, the last unsplit, trailing empties kept
        {QStringLiteral("a,b,c,d"), QStringLiteral(","), 2, {"a", "b,c,d"}},
        {QStringLiteral("a,b,"), QStringLiteral(","), 3, {"a", "b", ""}},
        {QStringLiteral("a,b,,"), QStringLiteral(","), 10, {"a", "b", "", ""}},
        {QStringLiteral("a,b"), QStringLiteral(","), 1, {"a,b"}},
        // zero-width matches: no leading empty piece, one unit per piece
        {QStringLiteral("abc"), QString(), 0, {"a", "b", "c"}},
        {QStringLiteral("abc"), QString(), 2, {"a", "bc"}},
        {QStringLiteral("abc"), QString(), -1, {"a", "b", "c", ""}},
        {QStringLiteral("aXbXc"), QStringLiteral("(?=X)"), 0, {"a", "Xb", "Xc"}},
        {QStringLiteral("Xa"), QStringLiteral("(?=X)"), 0, {"Xa"}},
        // a match of positive width at 0 does give a leading empty piece
        {QStringLiteral("Xa"), QStringLiteral("X"), 0, {"", "a"}},
        {QStringLiteral("  a  b "), QStringLiteral("\\s+"), 0, {"", "a", "b"}},
        // patterns that match empty or not at the same place
        {QStringLiteral("a1b22c"), QStringLiteral("\\d*"), 0, {"a", "", "b", "", "c"}},
        // a surrogate pair stays whole
        {u(u"a\U0001F692b"), QString(), 0, {"a", u(u"\U0001F692"), "b"}},
    };
    for (const Case& c : cases) {
        // For "a1b22c" with \d* the empty match at 0 is ignored. Then "1" ends "a", the empty
        // match at 2 gives an empty piece, "22" ends "b", the empty match at 5 gives another empty
        // piece, and the one at 6 ends "c". The empty remainder falls away under limit 0.
        const QRegularExpression re(c.pattern);
        ASSERT_TRUE(re.isValid());
        EXPECT_EQ(split(c.text, re, c.limit), c.out)
            << c.text.toStdString() << " / " << c.pattern.toStdString() << " / " << c.limit;
    }

    // Where QString::split differs: it keeps trailing empties and has no leading-zero-width rule.
    EXPECT_EQ(QStringLiteral("a,b,,").split(QRegularExpression(QStringLiteral(","))),
              QStringList({"a", "b", "", ""}));
    EXPECT_EQ(QStringLiteral("ab").split(QRegularExpression(QString())), QStringList({"", "a", "b", ""}));
}

TEST(TextKitReplace, ReplacementIsLiteral)
{
    // The group gives $1 and \1 something to refer to, so an expansion would show up as a digit in
    // the result.
    const QRegularExpression digits(QStringLiteral("(\\d)"));
    EXPECT_EQ(replaceFirst(QStringLiteral("a1b2"), digits, QStringLiteral("$1\\1")), QStringLiteral("a$1\\1b2"));
    EXPECT_EQ(replaceAll(QStringLiteral("a1b2"), digits, QStringLiteral("$1")), QStringLiteral("a$1b$1"));
    EXPECT_EQ(replaceAll(QStringLiteral("abc"), digits, QStringLiteral("x")), QStringLiteral("abc"));
    EXPECT_EQ(replaceFirst(QString(), digits, QStringLiteral("x")), QString());
    // Empty matches: one replacement per gap, including both ends.
    EXPECT_EQ(replaceAll(QStringLiteral("ab"), QRegularExpression(QString()), QStringLiteral("-")),
              QStringLiteral("-a-b-"));
    // Four matches: empty before "a", then "11", empty between "11" and "b", and empty at the end.
    // The second and third stand side by side, hence the double mark.
    EXPECT_EQ(replaceAll(QStringLiteral("a11b"), QRegularExpression(QStringLiteral("\\d*")), QStringLiteral("#")),
              QStringLiteral("#a##b#"));
    EXPECT_EQ(replaceFirst(QStringLiteral("Feuer  2  x"), QRegularExpression(QStringLiteral("\\s+")),
                           QStringLiteral(" ")),
              QStringLiteral("Feuer 2  x"));
    // Qt's own replace expands "\1".
    EXPECT_EQ(QStringLiteral("a1").replace(digits, QStringLiteral("<\\1>")), QStringLiteral("a<1>"));
}

TEST(TextKitMatch, WholeTextAndAnywhere)
{
    struct Case {
        QString pattern;
        QString text;
        bool whole;
        bool anywhere;
    };
    // A whole match must reach both ends of the text. "F3" with a line feed fails although $ would
    // accept a final line feed, and the lookbehind case fails because the match starts at 1, not
    // 0. For "a|ab" the first alternative stops too early, and the engine has to go back for the
    // second.
    const Case cases[] = {
        {QStringLiteral("a|ab"), QStringLiteral("ab"), true, true}, // needs backtracking into "ab"
        {QStringLiteral("F\\d"), QStringLiteral("F3"), true, true},
        {QStringLiteral("F\\d"), QStringLiteral("xF3x"), false, true},
        {QStringLiteral("F\\d"), QStringLiteral("F3\n"), false, true},
        {QStringLiteral("abc"), QStringLiteral("ab"), false, false},
        {QStringLiteral(".*"), QString(), true, true},
        {QStringLiteral("^B"), QStringLiteral("AB"), false, false},
        {QStringLiteral("(?<=A)B"), QStringLiteral("AB"), false, true},
        {QStringLiteral("\\p{L}+"), QStringLiteral("Überörtlich"), true, true},
    };
    for (const Case& c : cases) {
        const QRegularExpression re(c.pattern);
        EXPECT_EQ(matchesWhole(re, c.text), c.whole) << c.pattern.toStdString() << " ~ " << c.text.toStdString();
        EXPECT_EQ(find(re, c.text), c.anywhere) << c.pattern.toStdString() << " ~ " << c.text.toStdString();
    }
    // The pattern ends in a comment, so anything appended to its text on the same line would be
    // swallowed by it. The two checks show that the end of the text still counts: "ab" matches,
    // "abc" does not.
    const QRegularExpression extended(QStringLiteral("a b # comment"),
                                      QRegularExpression::ExtendedPatternSyntaxOption);
    EXPECT_TRUE(matchesWhole(extended, QStringLiteral("ab")));
    EXPECT_FALSE(matchesWhole(extended, QStringLiteral("abc")));
    // An invalid pattern is answered with no match, even for a text that equals the pattern.
    EXPECT_FALSE(matchesWhole(QRegularExpression(QStringLiteral("(")), QStringLiteral("(")));
}

TEST(TextKitMatch, MatchLimitCountsAsNotFoundAndIsLogged)
{
    // The nested repetition can divide the forty letters in a huge number of ways, and the final
    // "c" makes each of them fail, so the engine gives up at its limit before it has an answer.
    const QString text = QString(40, QLatin1Char('a')) + QLatin1Char('c');
    const QString patterns[] = {
        QStringLiteral("(?:a+)+$"),                       // the engine's own limit
        QStringLiteral("(*LIMIT_MATCH=1000)(?:a+)+$"),    // a limit set in the pattern
    };
    for (const QString& pattern : patterns) {
        // A new capture for each pattern, so that the count below starts from zero.
        ScopedLogCapture capture;
        const QRegularExpression re(pattern);
        ASSERT_TRUE(re.isValid());
        EXPECT_FALSE(find(re, text));
        EXPECT_FALSE(matchesWhole(re, text));
        // After the limit the text counts as unmatched: split returns it as one piece and
        // replaceAll returns it unchanged.
        EXPECT_EQ(split(text, re), QStringList{text});
        EXPECT_EQ(replaceAll(text, re, QStringLiteral("x")), text);
        const auto records = capture->records();
        // One record for each of the four calls above. A further call on this pattern inside the
        // loop would have to raise this number.
        ASSERT_EQ(records.size(), 4u) << pattern.toStdString();
        for (const LogRecord& r : records) {
            EXPECT_EQ(r.level, Level::Severe);
            EXPECT_TRUE(r.message.contains(pattern));
        }
    }
    // A limit that is not reached changes nothing.
    EXPECT_TRUE(matchesWhole(QRegularExpression(QStringLiteral("(*LIMIT_MATCH=1000)a+b")), QStringLiteral("aab")));
}

TEST(TextKitParse, StrictIntegers)
{
    struct Case {
        QString text;
        std::optional<int> value;
    };
    // Accepted are an optional single sign and ASCII digits, with nothing around them. Leading
    // zeros do not mean octal: "007" is 7. A value one beyond either end of int is refused, not
    // wrapped or clamped.
    const Case cases[] = {
        {QStringLiteral("0"), 0},
        {QStringLiteral("-0"), 0},
        {QStringLiteral("+5"), 5},
        {QStringLiteral("007"), 7},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("-2147483648"), std::numeric_limits<int>::min()},
        {QStringLiteral("2147483648"), std::nullopt},
        {QStringLiteral("-2147483649"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral(" 5"), std::nullopt},
        {QStringLiteral("5 "), std::nullopt},
        {QStringLiteral("5\n"), std::nullopt},
        {QStringLiteral("+-5"), std::nullopt},
        {QStringLiteral("5a"), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {QStringLiteral("1.0"), std::nullopt},
        {QStringLiteral("1e3"), std::nullopt},
        {u(u"\u0661\u0662"), std::nullopt}, // Arabic-Indic digits
        {u(u"\uFF15"), std::nullopt},       // full-width five
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInt(c.text), c.value) << c.text.toStdString();

    EXPECT_EQ(parseLong(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(parseLong(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(parseLong(QStringLiteral("9223372036854775808")), std::nullopt);
    // One more than the largest int, refused by parseInt above, still fits here.
    EXPECT_EQ(parseLong(QStringLiteral("2147483648")), 2147483648LL);
    EXPECT_EQ(parseLong(QStringLiteral(" 1")), std::nullopt);

    // Qt's toInt accepts what the strict parse refuses.
    bool ok = false;
    // toInt skips the blanks around the digit, so it cannot stand in for parseInt where the text
    // must be exact.
    EXPECT_EQ(QStringLiteral(" 5 ").toInt(&ok), 5);
    EXPECT_TRUE(ok);
}

TEST(TextKitParse, Doubles)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QString text;
        std::optional<double> value;
    };
    // Blanks and control characters are trimmed as in trim(), so a no-break space is still
    // refused. A trailing f or D is allowed after digits but not after Infinity. Hexadecimal needs
    // its p exponent: 0x1.8p1 is 1.5 times 2, thus 3. Values out of range are not refused: 1e400
    // becomes infinity and 1e-400 becomes zero.
    const Case cases[] = {
        {QStringLiteral("51.0"), 51.0},
        {QStringLiteral(" 51.5 \t"), 51.5},
        {u(u"\u000151.5\u0001"), 51.5},
        {QStringLiteral("+1"), 1.0},
        {QStringLiteral("-1.5e3"), -1500.0},
        {QStringLiteral("1E+2"), 100.0},
        {QStringLiteral("1."), 1.0},
        {QStringLiteral(".5"), 0.5},
        {QStringLiteral("1.5f"), 1.5},
        {QStringLiteral("2D"), 2.0},
        {QStringLiteral("0x1.8p1"), 3.0},
        {QStringLiteral("-0X10P0"), -16.0},
        {QStringLiteral("Infinity"), inf},
        {QStringLiteral("-Infinity"), -inf},
        {QStringLiteral("1e400"), inf},
        {QStringLiteral("-1e400"), -inf},
        {QStringLiteral("1e-400"), 0.0},
        {QStringLiteral("4.9E-324"), 4.9e-324},
        {QStringLiteral("5680000.0"), 5680000.0},
        {QStringLiteral("0.1"), 0.1},
        {QString(), std::nullopt},
        {QStringLiteral("  "), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral("e5"), std::nullopt},
        {QStringLiteral("1e"), std::nullopt},
        {QStringLiteral("1e+"), std::nullopt},
        {QStringLiteral("1,5"), std::nullopt},
        {QStringLiteral("1.5.2"), std::nullopt},
        {QStringLiteral("1 5"), std::nullopt},
        {QStringLiteral("inf"), std::nullopt},
        {QStringLiteral("nan"), std::nullopt},
        {QStringLiteral("Infinityf"), std::nullopt},
        {QStringLiteral("0x1.8"), std::nullopt}, // binary exponent required
        {QStringLiteral("0x"), std::nullopt},
        {QStringLiteral("1ff"), std::nullopt},
        {u(u"\u00A01.0"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDouble(c.text), c.value) << c.text.toStdString();

    // NaN is unequal to itself, so these texts cannot stand in the table and are tested with
    // isnan.
    for (const char* nan : {"NaN", "-NaN", "+NaN", " NaN "}) {
        const auto v = parseDouble(QString::fromLatin1(nan));
        ASSERT_TRUE(v.has_value()) << nan;
        EXPECT_TRUE(std::isnan(*v)) << nan;
    }
    const auto negZero = parseDouble(QStringLiteral("-0.0"));
    ASSERT_TRUE(negZero.has_value());
    // -0.0 == 0.0 holds, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(*negZero == 0.0 && std::signbit(*negZero));
}

TEST(TextKitDoubleToString, ShortestRoundTrip)
{
    struct Case {
        double value;
        const char* text;
    };
    // Values from 0.001 up to, but not including, 1.0E7 are written plainly; outside that range
    // the form is one digit, point, digits and E. At least one digit follows the point, so 51 is
    // "51.0". Digits go only as far as the value needs: 0.1 takes one, while 0.1 + 0.2 takes
    // seventeen.
    const Case cases[] = {
        {51.0, "51.0"},
        {51.50416666666667, "51.50416666666667"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {100.0, "100.0"},
        {9999999.0, "9999999.0"},
        {1.0e7, "1.0E7"},
        {12345678.9, "1.23456789E7"},
        {1.0e10, "1.0E10"},
        {0.001, "0.001"},
        {0.0012, "0.0012"},
        {1.0e-4, "1.0E-4"},
        {1.0e-5, "1.0E-5"},
        {-1.5e-7, "-1.5E-7"},
        {1.0e21, "1.0E21"},
        {1.0e23, "1.0E23"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014E-308"},
        {4.9e-324, "4.9E-324"},
        {2.0e-323, "2.0E-323"},
        {5680123.5, "5680123.5"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doubleToString(c.value), QString::fromLatin1(c.text)) << c.text;

    // Every text reads back as the same double.
    const double samples[] = {51.50416666666667, 7.123456789012345, 1.0 / 3.0, 5.0e-324, 1.0e-3 - 1.0e-19,
                              9999999.999999998, 123456.789e-9};
    // 5.0e-324 is the same double as 4.9e-324 in the table, so it is written as 4.9E-324 and must
    // still read back to the same bits.
    for (double v : samples) {
        const auto back = parseDouble(doubleToString(v));
        ASSERT_TRUE(back.has_value()) << doubleToString(v).toStdString();
        // memcmp compares the bits, so a result that is off by a single last place fails.
        EXPECT_EQ(std::memcmp(&*back, &v, sizeof v), 0) << doubleToString(v).toStdString();
    }
    // Qt's number() is not the same text.
    EXPECT_NE(QString::number(51.0), QStringLiteral("51.0"));
}

TEST(TextKitFormEncode, Utf8PercentForm)
{
    struct Case {
        QString in;
        const char* out;
    };
    // Letters, digits and *-._ stay, a blank becomes +, and everything else is written as its
    // UTF-8 bytes in upper-case hex: "ä" is C3 A4, thus %C3%A4. A surrogate without its partner
    // becomes a question mark, %3F. That literal is written in two parts because "b" is itself a
    // hex digit and would otherwise be read into the \x escape.
    const Case cases[] = {
        {QStringLiteral("Feuer 2"), "Feuer+2"},
        {u(u"Brand Gebäude"), "Brand+Geb%C3%A4ude"},
        {u(u"ÖÜß"), "%C3%96%C3%9C%C3%9F"},
        {QStringLiteral("*-._"), "*-._"},
        {QStringLiteral("~"), "%7E"},
        {QStringLiteral("a+b&c=d%"), "a%2Bb%26c%3Dd%25"},
        {QStringLiteral("/?#"), "%2F%3F%23"},
        {QStringLiteral("\r\n"), "%0D%0A"},
        {u(u"\u20AC"), "%E2%82%AC"},
        {u(u"\U0001F692"), "%F0%9F%9A%92"}, // fire engine emoji
        {u(u"a\xD83D" u"b"), "a%3Fb"},         // unpaired high half
        {u(u"\xDE92"), "%3F"},                 // unpaired low half
        {QString(), ""},
        {QStringLiteral("AZaz09"), "AZaz09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formEncode(c.in), QString::fromLatin1(c.out)) << c.out;
}

TEST(TextKitSubstring, CheckedAccess)
{
    const QString t = QStringLiteral("abcdef");
    // The end index is exclusive: 1 to 3 gives the units at 1 and 2. Valid are 0 <= begin <= end
    // <= length, so for six units 6 is a legal begin with an empty result, while 7 is refused.
    EXPECT_EQ(substring(t, 1, 3), QStringLiteral("bc"));
    EXPECT_EQ(substring(t, 0, 6), t);
    EXPECT_EQ(substring(t, 6, 6), QString());
    EXPECT_EQ(substring(t, 6), QString());
    EXPECT_EQ(substring(t, 2), QStringLiteral("cdef"));
    EXPECT_EQ(substring(t, 0, 7), std::nullopt);
    EXPECT_EQ(substring(t, -1, 2), std::nullopt);
    EXPECT_EQ(substring(t, 4, 3), std::nullopt);
    EXPECT_EQ(substring(t, 7), std::nullopt);
    EXPECT_EQ(substring(QString(), 0), QString());
    // mid() clamps and hides the failure.
    EXPECT_EQ(t.mid(4, 10), QStringLiteral("ef"));

    const QStringList pieces{"a", ""};
    EXPECT_EQ(piece(pieces, 0), QStringLiteral("a"));
    // An empty piece that exists is an empty string, while an index past the end is nullopt;
    // callers can tell the two apart.
    EXPECT_EQ(piece(pieces, 1), QString());
    EXPECT_EQ(piece(pieces, 2), std::nullopt);
    EXPECT_EQ(piece(pieces, -1), std::nullopt);
}

TEST(TextKitCompare, UnitByUnit)
{
    // Only the sign of the result is checked; its size is not part of the rule.
    EXPECT_LT(compareUnits(QStringLiteral("a"), QStringLiteral("b")), 0);
    EXPECT_GT(compareUnits(QStringLiteral("b"), QStringLiteral("a")), 0);
    EXPECT_EQ(compareUnits(QStringLiteral("ab"), QStringLiteral("ab")), 0);
    EXPECT_LT(compareUnits(QStringLiteral("ab"), QStringLiteral("abc")), 0);
    EXPECT_GT(compareUnits(QStringLiteral("abc"), QStringLiteral("ab")), 0);
    EXPECT_LT(compareUnits(QStringLiteral("Z"), QStringLiteral("a")), 0);   // by code, not by locale
    EXPECT_LT(compareUnits(QStringLiteral("z"), u(u"ä")), 0);
    // The emoji starts with the unit D83D, which is below FFFF, although its code point 1F692 is
    // above it. Ordering by code points would turn this result round.
    EXPECT_GT(compareUnits(u(u"\uFFFF"), u(u"\U0001F692")), 0);            // units, not code points
    EXPECT_EQ(compareUnits(QString(), QString()), 0);
}

TEST(TextKitPattern, InvalidPatternIsLoggedAndSkipped)
{
    ScopedLogCapture capture;
    const auto good = compilePattern(QStringLiteral("F\\d+"), QStringLiteral("Stichwort"));
    ASSERT_TRUE(good.has_value());
    EXPECT_TRUE(find(*good, QStringLiteral("F12")));
    // Nothing may be logged for the valid pattern, so the single record counted below must come
    // from the broken one.
    EXPECT_TRUE(capture->records().empty());

    const auto bad = compilePattern(QStringLiteral("F(\\d"), QStringLiteral("Stichwort"));
    EXPECT_FALSE(bad.has_value());
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Severe);
    // The message has to name both the label passed in and the pattern, so that the faulty entry
    // can be found from the log.
    EXPECT_TRUE(records[0].message.contains(QStringLiteral("Stichwort")));
    EXPECT_TRUE(records[0].message.contains(QStringLiteral("F(\\d")));
}

TEST(TextKitReplyLines, LineReaderRules)
{
    struct Case {
        QByteArray body;
        QStringList lines;
    };
    // LF, CR and CR LF each end one line, and an end mark at the very end opens no further line:
    // "true" with one LF is one line, with two LF it is two. In "a\r\r\n" the first CR ends "a"
    // and the CR LF after it ends an empty line. "\n\r" is two marks, not a pair.
    const Case cases[] = {
        {QByteArray(), {}},
        {QByteArray("true"), {"true"}},
        {QByteArray("true\n"), {"true"}},
        {QByteArray("true\n\n"), {"true", ""}},
        {QByteArray("true\r\ntrue\r\n"), {"true", "true"}},
        {QByteArray("a\rb\nc\r\nd"), {"a", "b", "c", "d"}},
        {QByteArray("\r\n"), {""}},
        {QByteArray("\n\r"), {"", ""}},
        {QByteArray("a\r\r\n"), {"a", ""}},
        {QByteArray("\xC3\xA4"), {u(u"ä")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitReplyLines(c.body), c.lines) << c.body.toStdString();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The result is non-zero when a test has failed, and as the exit code it tells the caller so.
    return RUN_ALL_TESTS();
}
