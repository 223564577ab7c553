// Build-time tool: makes the program's GIF icons. "convert IN.png SIZE OUT.gif" scales an icon
// of an installed icon theme; "draw-tel OUT.gif" draws the window and tray icon. Qt reads GIF
// but does not write it, so the encoder is here: one frame, a 256-entry palette, index 0 as
// the transparent colour, LZW as GIF89a defines it.
#include <QColor>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// Packs codes of varying width into bytes, lowest bit first. put(256, 9) emits 0x00 and keeps one
// bit, 1; put(5, 9) then makes acc = 1 | 5 << 1 = 11 and emits 0x0B, with two bits left. At most 7
// bits wait between calls, so a 12-bit code fits into the 32 bits of acc.
struct BitWriter {
    QByteArray bytes;
    quint32 acc = 0;
    int bits = 0;
    void put(int code, int size)
    {
        acc |= quint32(code) << bits;
        bits += size;
        while (bits >= 8) {
            bytes.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    void finish()
    {
        if (bits > 0)
            bytes.append(char(acc & 0xFF));
        acc = 0;
        bits = 0;
    }
};

// Extends cur as long as the tree knows the sequence; on a miss it emits cur, adds the longer
// sequence as a new code and restarts from the current pixel. Pixels 5 5 5 give 256 (clear), 5,
// 258, 257 (end): the second 5 creates code 258 for "5 5", the third one reaches it. Empty input
// gives just clear and end.
QByteArray lzw(const std::vector<quint8>& pixels)
{
    constexpr int minCodeSize = 8;
    constexpr int clearCode = 1 << minCodeSize;
    // tree[code][pixel] is the code of the sequence extended by that pixel; 0 can mean none
    // because new codes start at 258.
    std::vector<std::array<quint16, 256>> tree(4096);
    for (auto& node : tree)
        node.fill(0);
    BitWriter out;
    int codeSize = minCodeSize + 1;
    int maxCode = clearCode + 1;
    out.put(clearCode, codeSize);
    int cur = -1;
    for (quint8 p : pixels) {
        if (cur < 0) {
            cur = p;
        } else if (tree[cur][p]) {
            cur = tree[cur][p];
        } else {
            out.put(cur, codeSize);
            tree[cur][p] = quint16(++maxCode);
            // The reader's table lags one entry behind, so 9 bits become 10 only when code 512 is
            // assigned, not at 511.
            if (maxCode >= (1 << codeSize))
                ++codeSize;
            // Codes have at most 12 bits, so the table is cleared before it runs over; the clear
            // code itself still goes out at the old width.
            if (maxCode == 4095) {
                out.put(clearCode, codeSize);
                for (auto& node : tree)
                    node.fill(0);
                codeSize = minCodeSize + 1;
                maxCode = clearCode + 1;
            }
            cur = p;
        }
    }
    if (cur >= 0)
        out.put(cur, codeSize);
    out.put(clearCode + 1, codeSize);
    out.finish();
    return out.bytes;
}

void le16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

QByteArray encodeGif(const QImage& source)
{
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    // Palette: entry 0 transparent, then the most frequent opaque colours (15 bits each).
    QHash<QRgb, int> counts;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAlpha(c) >= 128)
                ++counts[qRgb(qRed(c) & 0xF8, qGreen(c) & 0xF8, qBlue(c) & 0xF8)];
        }
    std::vector<std::pair<int, QRgb>> byCount;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        byCount.push_back({it.value(), it.key()});
    // Ties are ordered by colour because QHash iterates in no fixed order; the same image thus
    // gives the same palette.
    std::sort(byCount.begin(), byCount.end(), [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    std::vector<QRgb> palette{qRgb(0xD6, 0xD6, 0xD6)};
    for (const auto& e : byCount) {
        if (palette.size() == 256)
            break;
        // Moves each channel to the middle of its step of eight, for example 0x20 to 0x24.
        palette.push_back(e.second | 0x040404);
    }
    while (palette.size() < 256)
        palette.push_back(qRgb(0, 0, 0));

    std::vector<quint8> indices;
    indices.reserve(size_t(w) * size_t(h));
    QHash<QRgb, quint8> nearest;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAlpha(c) < 128) {
                indices.push_back(0);
                continue;
            }
            const QRgb key = qRgb(qRed(c), qGreen(c), qBlue(c));
            auto found = nearest.find(key);
            if (found == nearest.end()) {
                // The search starts at 1 so that an opaque pixel never becomes the transparent
                // index 0.
                int best = 1;
                for (int i = 2; i < 256; ++i)
                    if (distance(palette[size_t(i)], key) < distance(palette[size_t(best)], key))
                        best = i;
                found = nearest.insert(key, quint8(best));
            }
            indices.push_back(found.value());
        }

    QByteArray gif("GIF89a");
    le16(gif, w);
    le16(gif, h);
    gif.append(char(0xF7)); // global table of 256 entries
    gif.append(char(0));
    gif.append(char(0));
    for (QRgb c : palette) {
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    // The length is given because the bytes contain zeros, at which a plain string append would
    // stop.
    gif.append("\x21\xF9\x04\x01\x00\x00\x00\x00", 8); // index 0 is transparent
    gif.append(char(0x2C));
    le16(gif, 0);
    le16(gif, 0);
    le16(gif, w);
    le16(gif, h);
    gif.append(char(0));
    // Must equal minCodeSize in lzw().
    gif.append(char(8));
    const QByteArray data = lzw(indices);
    // The data goes out in blocks, each led by its length in one byte: 600 bytes become 255, 255
    // and 90.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        gif.append(char(n));
        gif.append(data.mid(at, n));
    }
    // A block of length zero ends the image data.
    gif.append(char(0));
    gif.append(char(0x3B));
    return gif;
}

// The program's own icon: a red emergency light on a dark blue badge.
QImage drawTel()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x21, 0x4D, 0x91));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setBrush(QColor(0xE0, 0x20, 0x20));
    QPainterPath dome;
    dome.moveTo(8, 23);
    dome.lineTo(8, 15);
    // Starts at the left end of the circle around (16, 15), where the line stopped, and sweeps
    // clockwise over the top to (24, 15).
    dome.arcTo(QRectF(8, 7, 16, 16), 180, -180);
    dome.lineTo(24, 23);
    dome.closeSubpath();
    p.drawPath(dome);
    p.setBrush(QColor(0xFF, 0xC0, 0xC0));
    p.drawEllipse(QRectF(12, 11, 4, 4));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 23, 20, 4));
    p.setPen(QPen(QColor(0xFF, 0xD0, 0x40), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 9), QPointF(7, 11));
    p.drawLine(QPointF(28, 9), QPointF(25, 11));
    p.drawLine(QPointF(16, 3), QPointF(16, 5));
    p.end();
    return img;
}

bool save(const QImage& img, const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(encodeGif(img)) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "convert") == 0) {
        QImage in(QString::fromLocal8Bit(argv[2]));
        const int size = atoi(argv[3]);
        // atoi() yields 0 for text that does not start with a number, so such a size is refused
        // here too.
        if (in.isNull() || size <= 0) {
            std::fprintf(stderr, "icongif: cannot read %s\n", argv[2]);
            return 1;
        }
        if (in.width() != size)
            in = in.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return save(in, argv[4]) ? 0 : 1;
    }
    if (argc == 3 && qstrcmp(argv[1], "draw-tel") == 0)
        return save(drawTel(), argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: icongif convert IN.png SIZE OUT.gif | draw-tel OUT.gif\n");
    return 2;
}
