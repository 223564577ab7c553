#pragma once
// The modified UTF-8 of object-serialization streams: every UTF-16 unit on its own (a character
// outside the BMP is two 3-byte surrogates), U+0000 as C0 80, no 4-byte forms.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ModifiedUtf8 {

QByteArray encode(const QString& text);
// Number of bytes encode() would give.
qint64 encodedLength(const QString& text);
// Decodes as the reference reader does: 1-, 2- and 3-byte forms with 10xxxxxx continuation
// bytes; anything else (a stray continuation byte, a 4-byte lead, a cut sequence) gives no
// value. An empty input gives an empty, non-null text.
std::optional<QString> decode(QByteArrayView bytes);
// decode() into `out`, which has room for bytes.size() units (a text never has more units than
// bytes): the number of units written, or -1 where decode() gives no value.
qsizetype decodeInto(QByteArrayView bytes, char16_t* out);

} // namespace ModifiedUtf8
