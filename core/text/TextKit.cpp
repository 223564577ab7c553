#include "text/TextKit.h"

#include "log/Logger.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace TextKit {

namespace {

Logger* textLogger()
{
    return Logger::getLogger(QStringLiteral("net.velmor.TELVORIX"));
}

// A failed match (PCRE2 match or depth limit) looks like "no match" through Qt's API; the
// match object is then invalid. Say so once per failed call, so it does not pass unnoticed.
void reportMatchError(const QRegularExpression& re)
{
    textLogger()->severe(QStringLiteral("Regex: Suche abgebrochen (Grenze erreicht), gilt als nicht gefunden: ")
                         + re.pattern());
}

// Matches one after the other as a line-oriented matcher finds them: the next search starts
// at the end of the previous match, one unit later after an empty match. A surrogate pair is
// never cut in two.
class Finder {
public:
    Finder(const QRegularExpression& re, const QString& text) : m_re(re), m_text(text) {}

    bool next()
    {
        if (m_failed)
            return false;
        qsizetype from = m_last;
        if (m_matched && m_first == m_last) {
            ++from;
            if (from < m_text.size() && m_text.at(from).isLowSurrogate() && m_text.at(from - 1).isHighSurrogate())
                ++from;
        }
        if (from > m_text.size())
            return false;
        m_match = m_re.match(m_text, from);
        if (!m_match.isValid()) {
            m_failed = true;
            if (m_re.isValid())
                reportMatchError(m_re);
            return false;
        }
        if (!m_match.hasMatch())
            return false;
        m_matched = true;
        m_first = m_match.capturedStart(0);
        m_last = m_match.capturedEnd(0);
        return true;
    }

    qsizetype start() const { return m_first; }
    qsizetype end() const { return m_last; }

private:
    const QRegularExpression& m_re;
    const QString& m_text;
    QRegularExpressionMatch m_match;
    qsizetype m_first = -1;
    qsizetype m_last = 0;
    bool m_matched = false;
    bool m_failed = false;
};

template <typename T>
std::optional<T> parseInteger(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')) {
        negative = text.at(0) == QLatin1Char('-');
        i = 1;
        if (n == 1)
            return std::nullopt;
    }
    // Accumulate negatively so that the minimum value parses without overflow.
    const T limit = negative ? std::numeric_limits<T>::min() : -std::numeric_limits<T>::max();
    T result = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const T digit = T(c - u'0');
        if (result < limit / 10)
            return std::nullopt;
        result *= 10;
        if (result < limit + digit)
            return std::nullopt;
        result -= digit;
    }
    return negative ? result : T(-result);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Rough power of the radix for a number that std::from_chars found out of range: positive
// means it overflowed, otherwise it underflowed.
long roughExponent(const std::string& digits, char expChar, int bitsPerDigit)
{
    long leading = 0; // digits before the point, leading zeros not counted
    long fractionZeros = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    size_t i = 0;
    for (; i < digits.size() && digits[i] != expChar && digits[i] != char(expChar - 32); ++i) {
        const char c = digits[i];
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        if (c != '0')
            seenNonZero = true;
        if (!seenPoint && seenNonZero)
            ++leading;
        else if (seenPoint && !seenNonZero)
            ++fractionZeros;
    }
    long exponent = 0;
    if (i < digits.size()) {
        const auto* first = digits.data() + i + 1;
        const auto* last = digits.data() + digits.size();
        if (first < last && *first == '+')
            ++first;
        long value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::result_out_of_range)
            value = (*first == '-') ? std::numeric_limits<long>::min() / 4 : std::numeric_limits<long>::max() / 4;
        exponent = value;
    }
    const long mantissa = leading > 0 ? leading * bitsPerDigit : -fractionZeros * bitsPerDigit;
    return exponent + mantissa;
}

} // namespace

QString trim(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QStringList split(const QString& text, const QRegularExpression& re, int limit)
{
    QStringList pieces;
    qsizetype index = 0;
    const bool limited = limit > 0;
    Finder finder(re, text);
    while (finder.next()) {
        if (!limited || pieces.size() < limit - 1) {
            if (index == 0 && finder.start() == 0 && finder.end() == 0)
                continue; // no leading empty piece for a zero-width match at the start
            pieces.append(text.mid(index, finder.start() - index));
            index = finder.end();
        } else {
            pieces.append(text.mid(index));
            index = finder.end();
            break;
        }
    }
    if (index == 0)
        return QStringList{text};
    if (!limited || pieces.size() < limit)
        pieces.append(text.mid(index));
    if (limit == 0) {
        while (!pieces.isEmpty() && pieces.constLast().isEmpty())
            pieces.removeLast();
    }
    return pieces;
}

QString replaceFirst(const QString& text, const QRegularExpression& re, const QString& replacement)
{
    Finder finder(re, text);
    if (!finder.next())
        return text;
    return text.left(finder.start()) + replacement + text.mid(finder.end());
}

QString replaceAll(const QString& text, const QRegularExpression& re, const QString& replacement)
{
    Finder finder(re, text);
    QString result;
    qsizetype copied = 0;
    bool any = false;
    while (finder.next()) {
        any = true;
        result += QStringView(text).mid(copied, finder.start() - copied);
        result += replacement;
        copied = finder.end();
    }
    if (!any)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

bool matchesWhole(const QRegularExpression& re, const QString& text)
{
    if (!re.isValid())
        return false;
    // Anchoring the pattern itself lets the engine backtrack into a longer alternative; checking
    // the end of a first match would not ("a|ab" against "ab").
    QString pattern = re.pattern();
    // Start-of-pattern settings such as "(*LIMIT_MATCH=n)" are only valid before everything else.
    // Compiled once, before any thread can share it.
    static const QRegularExpression startOptions = [] {
        QRegularExpression r(QStringLiteral(
            "^(?:\\(\\*(?:UTF|UCP|NO_AUTO_POSSESS|NO_DOTSTAR_ANCHOR|NO_JIT|NO_START_OPT|NOTEMPTY|NOTEMPTY_ATSTART"
            "|LIMIT_(?:DEPTH|HEAP|MATCH|RECURSION)=\\d+|CR|LF|CRLF|ANYCRLF|ANY|NUL|BSR_ANYCRLF|BSR_UNICODE)\\))+"));
        (void)r.isValid();
        return r;
    }();
    const QRegularExpressionMatch lead = startOptions.match(pattern);
    const QString prefix = lead.hasMatch() ? lead.captured(0) : QString();
    pattern.remove(0, prefix.size());
    if (re.patternOptions().testFlag(QRegularExpression::ExtendedPatternSyntaxOption))
        pattern += QLatin1Char('\n'); // a trailing comment must not swallow the closing anchor
    const QRegularExpression whole(prefix + QRegularExpression::anchoredPattern(pattern), re.patternOptions());
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.isValid()) {
        reportMatchError(re);
        return false;
    }
    return m.hasMatch();
}

bool find(const QRegularExpression& re, const QString& text)
{
    Finder finder(re, text);
    return finder.next();
}

std::optional<int> parseInt(const QString& text)
{
    return parseInteger<int>(text);
}

std::optional<qint64> parseLong(const QString& text)
{
    return parseInteger<qint64>(text);
}

std::optional<double> parseDouble(const QString& input)
{
    const QString text = trim(input);
    const qsizetype n = text.size();
    if (n == 0)
        return std::nullopt;
    std::string s;
    s.reserve(size_t(n));
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = text.at(k).unicode();
        if (c > 0x7E)
            return std::nullopt;
        s.push_back(char(c));
    }
    size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    const std::string rest = s.substr(i);
    if (rest == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (rest == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    std::string body = rest;
    if (!body.empty()) {
        const char last = body.back();
        if (last == 'f' || last == 'F' || last == 'd' || last == 'D')
            body.pop_back();
    }

    const bool hex = body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
    std::chars_format format = std::chars_format::general;
    char expChar = 'e';
    int bitsPerDigit = 1;
    if (hex) {
        body.erase(0, 2);
        format = std::chars_format::hex;
        expChar = 'p';
        bitsPerDigit = 4;
    }
    // Check the grammar here: from_chars is more lenient (it stops early and accepts "inf").
    size_t k = 0;
    size_t mantissaDigits = 0;
    const auto digitOk = [hex](char c) { return hex ? isHexDigit(c) : isDigit(c); };
    while (k < body.size() && digitOk(body[k])) {
        ++k;
        ++mantissaDigits;
    }
    if (k < body.size() && body[k] == '.') {
        ++k;
        while (k < body.size() && digitOk(body[k])) {
            ++k;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    const bool hasExponent = k < body.size() && (body[k] == expChar || body[k] == char(expChar - 32));
    if (hex && !hasExponent)
        return std::nullopt; // a binary exponent is required in hexadecimal form
    if (hasExponent) {
        ++k;
        if (k < body.size() && (body[k] == '+' || body[k] == '-'))
            ++k;
        size_t expDigits = 0;
        while (k < body.size() && isDigit(body[k])) {
            ++k;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (k != body.size())
        return std::nullopt;

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, format);
    if (ec == std::errc::result_out_of_range) {
        value = roughExponent(body, expChar, bitsPerDigit) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

QString doubleToString(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest digits that read back as the same value, in scientific form "d.dddde[+-]x".
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, res.ptr);
    const bool negative = sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    size_t ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    int exponent = std::stoi(sci.substr(ePos + 1));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());

    if (digits.size() == 1) {
        // With one digit only, a two-digit text closer to the value is preferred when it reads
        // back as well (4.9E-324 rather than 5.0E-324).
        res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 1);
        const std::string two(buffer, res.ptr);
        double back = 0.0;
        std::from_chars(two.data(), two.data() + two.size(), back);
        if (back == value) {
            std::string s = negative ? two.substr(1) : two;
            ePos = s.find('e');
            std::string d = s.substr(0, ePos);
            d.erase(std::remove(d.begin(), d.end(), '.'), d.end());
            while (d.size() > 1 && d.back() == '0')
                d.pop_back();
            digits = d;
            exponent = std::stoi(s.substr(ePos + 1));
        }
    }

    std::string out;
    if (negative)
        out.push_back('-');
    if (exponent >= -3 && exponent < 7) {
        if (exponent >= 0) {
            const size_t intDigits = size_t(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, intDigits);
                out.push_back('.');
                out += digits.substr(intDigits);
            }
        } else {
            out += "0.";
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        }
    } else {
        out.push_back(digits[0]);
        out.push_back('.');
        out += digits.size() > 1 ? digits.substr(1) : std::string("0");
        out.push_back('E');
        out += std::to_string(exponent);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString formEncode(const QString& value)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(value.size() * 3);
    const auto appendByte = [&out](unsigned char b) {
        out.append(QLatin1Char('%'));
        out.append(QLatin1Char(hexDigits[b >> 4]));
        out.append(QLatin1Char(hexDigits[b & 0x0F]));
    };
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value.at(i).unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'-' || c == u'*' || c == u'_') {
            out.append(QChar(c));
            continue;
        }
        if (c == u' ') {
            out.append(QLatin1Char('+'));
            continue;
        }
        char32_t cp = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
            cp = QChar::surrogateToUcs4(c, value.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            cp = U'?'; // an unpaired half has no UTF-8 form
        }
        if (cp < 0x80) {
            appendByte(static_cast<unsigned char>(cp));
        } else if (cp < 0x800) {
            appendByte(static_cast<unsigned char>(0xC0 | (cp >> 6)));
            appendByte(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            appendByte(static_cast<unsigned char>(0xE0 | (cp >> 12)));
            appendByte(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            appendByte(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else {
            appendByte(static_cast<unsigned char>(0xF0 | (cp >> 18)));
            appendByte(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
            appendByte(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            appendByte(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::optional<QString> substring(const QString& text, qsizetype begin, qsizetype end)
{
    if (begin < 0 || end > text.size() || begin > end)
        return std::nullopt;
    return text.mid(begin, end - begin);
}

std::optional<QString> substring(const QString& text, qsizetype begin)
{
    return substring(text, begin, text.size());
}

std::optional<QString> piece(const QStringList& pieces, qsizetype index)
{
    if (index < 0 || index >= pieces.size())
        return std::nullopt;
    return pieces.at(index);
}

int compareUnits(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(a.at(i).unicode()) - int(b.at(i).unicode());
        if (d != 0)
            return d;
    }
    const qsizetype d = a.size() - b.size();
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

std::optional<QRegularExpression> compilePattern(const QString& pattern, const QString& context)
{
    QRegularExpression re(pattern);
    if (!re.isValid()) {
        textLogger()->severe(context + QStringLiteral(": ungültiges Suchmuster \"") + pattern + QStringLiteral("\": ")
                             + re.errorString() + QStringLiteral(" (Stelle ")
                             + QString::number(re.patternErrorOffset()) + QStringLiteral(")"));
        return std::nullopt;
    }
    return re;
}

QStringList splitReplyLines(const QByteArray& body)
{
    const QString text = QString::fromUtf8(body);
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace TextKit
