/*
 * Converts between UTF-16 text and a byte form that treats each 16-bit unit by itself. Encoding
 * measures first and then writes; decoding fills a buffer sized for the worst case and cuts it to
 * the units produced.
 */
#include "lists/ModifiedUtf8.h"

#include <cstdint>
#include <cstring>

qint64 ModifiedUtf8::encodedLength(const QString& text)
{
    qint64 n = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Zero fails the first test and takes two bytes, C0 80, so no zero byte appears in the
        // output. A surrogate pair counts as two units of three bytes, six in all.
        n += (u >= 0x0001 && u <= 0x007F) ? 1 : (u <= 0x07FF ? 2 : 3);
    }
    return n;
}

QByteArray ModifiedUtf8::encode(const QString& text)
{
    QByteArray out;
    out.reserve(qsizetype(encodedLength(text)));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x0001 && u <= 0x007F) {
            out.append(char(u));
        } else if (u <= 0x07FF) {
            // U+00FC splits into 3 and 3C and becomes C3 BC.
            out.append(char(0xC0 | ((u >> 6) & 0x1F)));
            out.append(char(0x80 | (u & 0x3F)));
        } else {
            out.append(char(0xE0 | ((u >> 12) & 0x0F)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

std::optional<QString> ModifiedUtf8::decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("");
    QString out(bytes.size(), Qt::Uninitialized);
    const qsizetype units = decodeInto(bytes, reinterpret_cast<char16_t*>(out.data()));
    if (units < 0)
        return std::nullopt;
    out.truncate(units);
    return out;
}

// The caller must provide room for as many units as there are bytes; no sequence yields more than
// that. On -1 the buffer may be partly filled.
qsizetype ModifiedUtf8::decodeInto(QByteArrayView bytes, char16_t* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // Most texts are plain ASCII: one unit per byte, widened in one go.
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // A set top bit marks a non-ASCII byte; the loop below then handles this block and all the
        // rest.
        if (w & 0x8080808080808080ull)
            break;
        for (int k = 0; k < 8; ++k)
            out[i + k] = p[i + k];
    }
    qsizetype units = i;
    while (i < n) {
        const unsigned c = p[i];
        switch (c >> 4) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
            out[units++] = char16_t(c);
            i += 1;
            break;
        case 12: case 13: {
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
                return -1;
            out[units++] = char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            break;
        }
        case 14: {
            if (i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80)
                return -1;
            out[units++] = char16_t(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
            break;
        }
        // Lead nibbles 8 to 11 are stray continuation bytes, and 15 would start a four-byte form,
        // which encode never writes.
        default:
            return -1;
        }
    }
    return units;
}
