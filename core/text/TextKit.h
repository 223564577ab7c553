#pragma once
// Text rules of the station's evaluation code. They follow the rules the alarm texts and code
// lists were written for, which differ from Qt's look-alikes in small but real ways (see the
// comment on each). Everything counts UTF-16 code units, as QString does.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace TextKit {

// Removes leading and trailing units <= U+0020. QString::trimmed differs: it strips U+00A0 and
// other Unicode blanks but keeps control characters such as U+0001.
QString trim(const QString& text);

// Splits at every match of `re`.
//  limit == 0: trailing empty pieces are dropped;  limit < 0: all pieces kept;
//  limit > 0: at most `limit` pieces, the last holding the rest unsplit.
// A zero-width match at position 0 never yields a leading empty piece; a match of positive
// width at 0 does. No match gives the whole text; "" gives one piece, "".
// Matches are found one after another from the end of the previous one (one unit further after
// an empty match), so "a1b" split at "\d*" gives "a", "", "b", unlike Perl-style iteration.
// A match that hits the engine's match limit counts as no (further) match and is logged at severe;
// this holds for every function below that takes a pattern.
QStringList split(const QString& text, const QRegularExpression& re, int limit = 0);

// First or every match of `re` replaced by `replacement` taken literally ("$1" and "\1" stay).
QString replaceFirst(const QString& text, const QRegularExpression& re, const QString& replacement);
QString replaceAll(const QString& text, const QRegularExpression& re, const QString& replacement);

// Whole-text match and find-anywhere, the two ways the evaluation code uses a pattern.
bool matchesWhole(const QRegularExpression& re, const QString& text);
bool find(const QRegularExpression& re, const QString& text);

// Strict decimal integer: optional '+' or '-', then ASCII digits only; no blanks, no empty
// text, overflow of 32 (or 64) bits fails. QString::toInt differs: it accepts surrounding blanks.
std::optional<int> parseInt(const QString& text);
std::optional<qint64> parseLong(const QString& text);

// Decimal floating-point text as the station's data holds it: leading and trailing units <= U+0020
// ignored, optional sign, digits with optional point and exponent, an optional type suffix
// (f, F, d, D), "NaN", "Infinity"; hexadecimal floating-point literals are accepted too.
std::optional<double> parseDouble(const QString& text);

// Shortest decimal text that reads back as the same double, with ".0" for whole numbers and
// the exponent form "1.0E10" / "1.0E-5" outside [1e-3, 1e7): "51.0", "51.50416666666667",
// "-0.0", "NaN", "Infinity".
QString doubleToString(double value);

// Form encoding of one value (application/x-www-form-urlencoded, UTF-8): letters and digits
// and ".-*_" kept, blank as '+', every other byte as %XX with upper-case hex digits. Lone
// surrogates are encoded as '?' first.
QString formEncode(const QString& value);

// Checked substring [begin, end) and [begin, size): no value when out of range, where
// QString::mid would clamp and hide the failure.
std::optional<QString> substring(const QString& text, qsizetype begin, qsizetype end);
std::optional<QString> substring(const QString& text, qsizetype begin);
// Checked piece of a split result.
std::optional<QString> piece(const QStringList& pieces, qsizetype index);

// Unit-by-unit comparison; on a common beginning the shorter text sorts first (negative when a < b).
int compareUnits(const QString& a, const QString& b);

// Compiles a user-written pattern (keyword, RIC code, separator). An invalid pattern gives no
// value and a severe log line naming `context` and the pattern's error, so the caller can skip
// it instead of failing silently.
std::optional<QRegularExpression> compilePattern(const QString& pattern, const QString& context);

// Splits a reply body into lines as a line reader does: a line ends at "\n", "\r" or "\r\n";
// a last line without terminator counts; an empty body has no line; "true\n\n" gives
// "true" and "".
QStringList splitReplyLines(const QByteArray& body);

} // namespace TextKit
