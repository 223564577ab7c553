/*
 * Converts between a key-value table and the bytes of a .properties text. parse() takes logical
 * lines from readLogicalLine, cuts each into key and value while both are still escaped, and only
 * then has unescape resolve them; write() puts out two comment lines and then one escaped line per
 * entry. escape and unescape are a pair: a character given a meaning by the reader has to be
 * escaped by the writer, or a saved text comes back changed.
 */
#include "prefs/PropertiesFormat.h"

#include "log/LocalTime.h"

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f');
}

bool isEol(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// One logical line: comments and blank lines skipped, continuation lines joined (the odd
// trailing backslash removed, the next line's leading blanks dropped). False at the end.
bool readLogicalLine(const QString& text, qsizetype& pos, QString& line)
{
    // pos carries the place from call to call. When "\r\n" ends a line, only the "\r" is used up
    // here, and the next call skips the "\n" as a blank line.
    line.clear();
    bool skipBlanks = true;
    bool comment = false;
    bool newLine = true;
    bool continued = false; // right after a continuation: an empty line ends the logical line
    bool backslash = false;
    bool skipLf = false;
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (skipLf) {
            skipLf = false;
            if (c == QLatin1Char('\n'))
                continue;
        }
        if (skipBlanks) {
            if (isBlank(c))
                continue;
            if (!continued && isEol(c))
                continue;
            skipBlanks = false;
            continued = false;
        }
        // The first non-blank character alone decides on a comment. Continuation lines do not come
        // through here, so "a=1\" followed by "#2" gives "a=1#2".
        if (newLine) {
            newLine = false;
            if (c == QLatin1Char('#') || c == QLatin1Char('!')) {
                comment = true;
                continue;
            }
        }
        if (!isEol(c)) {
            if (!comment)
                line += c;
            // True after an odd number of backslashes: "a\" goes on in the next line, while "a\\"
            // ends with an escaped backslash.
            backslash = (c == QLatin1Char('\\')) ? !backslash : false;
            continue;
        }
        if (comment || line.isEmpty()) {
            comment = false;
            newLine = true;
            skipBlanks = true;
            backslash = false;
            line.clear();
            continue;
        }
        if (backslash) {
            line.chop(1);
            skipBlanks = true;
            continued = true;
            backslash = false;
            // The "\n" of a "\r\n" would otherwise look like an empty line and end the logical
            // line too early.
            if (c == QLatin1Char('\r'))
                skipLf = true;
            continue;
        }
        return true;
    }
    // The text may end without a line break; its last line still counts.
    if (line.isEmpty() || comment)
        return false;
    if (backslash)
        line.chop(1);
    return true;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool unescape(QStringView in, QString* out, QString* error)
{
    out->clear();
    out->reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        QChar c = in.at(i);
        if (c != QLatin1Char('\\')) {
            *out += c;
            continue;
        }
        if (++i >= in.size())
            break; // a lone backslash at the very end stands for nothing
        c = in.at(i);
        if (c == QLatin1Char('u')) {
            if (in.size() - (i + 1) < 4) {
                *error = QStringLiteral("Malformed \\uxxxx encoding.");
                return false;
            }
            int v = 0;
            for (int k = 1; k <= 4; ++k) {
                const int h = hexValue(in.at(i + k));
                if (h < 0) {
                    *error = QStringLiteral("Malformed \\uxxxx encoding.");
                    return false;
                }
                v = v * 16 + h;
            }
            i += 4;
            *out += QChar(static_cast<char16_t>(v));
            continue;
        }
        switch (c.unicode()) {
        case 't': *out += QLatin1Char('\t'); break;
        case 'r': *out += QLatin1Char('\r'); break;
        case 'n': *out += QLatin1Char('\n'); break;
        case 'f': *out += QLatin1Char('\f'); break;
        // Other characters stand for themselves, which covers the escaped backslash, separators,
        // comment marks and blanks.
        default: *out += c; break;
        }
    }
    return true;
}

} // namespace

bool PropertiesFormat::parse(const QByteArray& bytes, Table* table, QString* error)
{
    const QString text = QString::fromLatin1(bytes);
    qsizetype pos = 0;
    QString line;
    // Filled apart from *table, so a malformed line leaves the caller's table as it was.
    Table result;
    QString key, value, why;
    while (readLogicalLine(text, pos, line)) {
        qsizetype keyLen = 0;
        qsizetype valueStart = line.size();
        bool hasSep = false;
        bool backslash = false;
        // Finds the end of the raw key. In "a\:b = c" the escaped colon is passed and the blank at
        // index 4 ends the key; the next loop then skips "=" and the blank after it to reach "c"
        // at index 7.
        while (keyLen < line.size()) {
            const QChar c = line.at(keyLen);
            if ((c == QLatin1Char('=') || c == QLatin1Char(':')) && !backslash) {
                valueStart = keyLen + 1;
                hasSep = true;
                break;
            }
            if (isBlank(c) && !backslash) {
                valueStart = keyLen + 1;
                break;
            }
            backslash = (c == QLatin1Char('\\')) ? !backslash : false;
            ++keyLen;
        }
        while (valueStart < line.size()) {
            const QChar c = line.at(valueStart);
            if (!isBlank(c)) {
                // One separator at most is skipped, so "a==b" has the value "=b".
                if (!hasSep && (c == QLatin1Char('=') || c == QLatin1Char(':')))
                    hasSep = true;
                else
                    break;
            }
            ++valueStart;
        }
        if (!unescape(QStringView(line).left(keyLen), &key, &why)
            || !unescape(QStringView(line).mid(valueStart), &value, &why)) {
            if (error)
                *error = why;
            return false;
        }
        // The last of several lines with the same key wins.
        result[key] = value;
    }
    *table = std::move(result);
    return true;
}

QString PropertiesFormat::escape(const QString& text, bool isKey)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // 61 is '=', so it and the other characters with a meaning in the format, apart from the
        // backslash, go to the switch below.
        if (c > 61 && c < 127) {
            if (c == '\\')
                out += QStringLiteral("\\\\");
            else
                out += QChar(c);
            continue;
        }
        switch (c) {
        case ' ':
            if (i == 0 || isKey)
                out += QLatin1Char('\\');
            out += QLatin1Char(' ');
            break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        case '=':
        case ':':
        case '#':
        case '!':
            out += QLatin1Char('\\');
            out += QChar(c);
            break;
        default:
            if (c < 0x20 || c > 0x7E) {
                out += QStringLiteral("\\u");
                out += QLatin1Char(hex[(c >> 12) & 0xF]);
                out += QLatin1Char(hex[(c >> 8) & 0xF]);
                out += QLatin1Char(hex[(c >> 4) & 0xF]);
                out += QLatin1Char(hex[c & 0xF]);
            } else {
                out += QChar(c);
            }
        }
    }
    return out;
}

QString PropertiesFormat::timeStamp(const QDateTime& when)
{
    // Only the instant counts: a time zone set in `when` is dropped by the conversion to
    // milliseconds.
    const LocalTime::Parts t = LocalTime::at(when.toMSecsSinceEpoch());
    return LocalTime::weekdayName(t.weekday) + QLatin1Char(' ') + LocalTime::monthName(t.month) + QLatin1Char(' ')
        + LocalTime::two(t.day) + QLatin1Char(' ') + LocalTime::two(t.hour) + QLatin1Char(':')
        + LocalTime::two(t.minute) + QLatin1Char(':') + LocalTime::two(t.second) + QLatin1Char(' ') + t.zone
        + QLatin1Char(' ') + QString::number(t.year);
}

const char* PropertiesFormat::lineSeparator()
{
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

QByteArray PropertiesFormat::write(const Table& table, const QString& comment, const QDateTime& when, const char* eol)
{
    // Every unit of the escaped text is below 0x80, so Latin-1 conversion loses nothing.
    QByteArray out;
    // The comment goes out unescaped and has to be a single line, or its second line would be read
    // as an entry.
    out += '#';
    out += comment.toLatin1();
    out += eol;
    out += '#';
    out += timeStamp(when).toLatin1();
    out += eol;
    for (const auto& [key, value] : table) {
        out += escape(key, true).toLatin1();
        out += '=';
        out += escape(value, false).toLatin1();
        out += eol;
    }
    return out;
}
