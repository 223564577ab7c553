#include "lists/ModifiedUtf8.h"

qint64 ModifiedUtf8::encodedLength(const QString& text)
{
    qint64 n = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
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
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = p[i];
        switch (c >> 4) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
            out.append(QChar(char16_t(c)));
            i += 1;
            break;
        case 12: case 13: {
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
                return std::nullopt;
            out.append(QChar(char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F))));
            i += 2;
            break;
        }
        case 14: {
            if (i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80)
                return std::nullopt;
            out.append(QChar(char16_t(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F))));
            i += 3;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (out.isNull())
        out = QStringLiteral("");
    return out;
}
