/*
 * Turns raw port bytes into text one byte at a time, with no state between calls. Only 80 to 9F
 * need the table; the other bytes equal their Unicode code points.
 */
#include "serial/SerialText.h"

namespace {
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};
}

QString SerialText::fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // For example 0x80 takes kHigh[0], the euro sign U+20AC, while 0xE4 passes through as
        // U+00E4.
        out[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return text;
}

QString SerialText::fromLatin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

QString SerialText::hexByte(char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    // Unsigned first: where char is signed, a byte from 0x80 up would give a negative index into
    // digits.
    const auto b = static_cast<unsigned char>(byte);
    const QChar pair[2] = {QChar(digits[b >> 4]), QChar(digits[b & 0x0F])};
    return QString(pair, 2);
}
