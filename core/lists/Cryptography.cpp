/*
 * Turns text into encrypted Base64 lines and back. Encryption goes from UTF-8 through padding and
 * CBC to Base64; decryption takes the same steps in reverse, and both directions share one routine
 * for the checks and the block work. Failures leave as CryptoFailure, so a caller never receives
 * half a result. No state is kept between calls.
 */
#include "lists/Cryptography.h"

#include "lists/CryptoFailure.h"

// AES_* are deprecated for the framework's sake, not for a fault of their own.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>

namespace {

// The block functions of AES itself, without OpenSSL's cipher framework: that one sets up its
// configuration and every cipher of its default provider on first use (about 2 ms and 2 MB at
// every start, for three short texts). The block functions chain CBC themselves; the PKCS#5
// padding is added and checked here, with the framework's rules and failure texts.
constexpr int block = AES_BLOCK_SIZE;

// The key schedule for one direction; false for a key of no AES length (16, 24 or 32 bytes).
bool getCypher(bool encrypting, const QByteArray& key, AES_KEY& schedule)
{
    // The size is in UTF-8 bytes, not characters: sixteen letters with one umlaut among them make
    // 17 bytes and are refused.
    switch (key.size()) {
    case 16:
    case 24:
    case 32:
        break;
    default:
        std::fprintf(stderr, "Cryptography: invalid key length %d bytes\n", int(key.size()));
        return false;
    }
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const int bits = int(key.size()) * 8;
    // AES needs a different schedule for each direction, so one made for encrypting cannot be used
    // to decrypt.
    const int rc = encrypting ? AES_set_encrypt_key(k, bits, &schedule) : AES_set_decrypt_key(k, bits, &schedule);
    if (rc != 0)
        throw CryptoFailure(QStringLiteral("invalid algorithm"));
    return true;
}

QByteArray run(bool encrypting, const QByteArray& in, const QString& skey, const QString& ivx)
{
    // Only null texts are caught here; empty ones go on and fail the length checks below.
    if (skey.isNull() || ivx.isNull())
        throw CryptoFailure(QStringLiteral("no key"));
    const QByteArray iv = ivx.toUtf8();
    if (iv.size() != block)
        throw CryptoFailure(QStringLiteral("invalid algorithm parameter."));
    AES_KEY schedule;
    if (!getCypher(encrypting, skey.toUtf8(), schedule))
        throw CryptoFailure(QStringLiteral("Cipher not initialized"));
    if (in.size() > (1 << 28))
        throw CryptoFailure(QStringLiteral("input too long"));
    // AES_cbc_encrypt overwrites the vector with the last cipher block as it runs, so it gets a
    // copy to work on.
    unsigned char chain[block];
    std::memcpy(chain, iv.constData(), block);

    QByteArray out;
    if (encrypting) {
        // PKCS#5: 1 to 16 bytes, each holding their count.
        const int pad = block - int(in.size() % block);
        // Five bytes of input get 11 bytes of value 11. Sixteen bytes get a whole further block of
        // value 16, so the last byte is a count even when the input already fills its blocks.
        out = in + QByteArray(pad, char(pad));
    } else {
        // Padding makes the shortest cipher text one block long, so empty input cannot come from
        // encrypt. The check also ensures that the last byte read below exists.
        if (in.isEmpty() || in.size() % block != 0)
            throw CryptoFailure(QStringLiteral("Given final block not properly padded"));
        out = in;
    }
    // The non-const data() detaches the bytes shared with the input, so working in place leaves
    // the caller's array unchanged.
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    AES_cbc_encrypt(o, o, size_t(out.size()), &schedule, chain, encrypting ? AES_ENCRYPT : AES_DECRYPT);
    // The schedule is derived from the key; it is wiped before the padding check below can throw.
    OPENSSL_cleanse(&schedule, sizeof schedule);
    if (encrypting)
        return out;

    const int pad = o[out.size() - 1];
    bool padded = pad >= 1 && pad <= block;
    // Compares the last pad bytes with the count and stops at the first mismatch. The count is at
    // most 16 and the text at least 16 bytes, so the index stays inside the array.
    for (int i = 1; padded && i <= pad; ++i)
        padded = o[out.size() - i] == pad;
    if (!padded) {
        OPENSSL_cleanse(o, size_t(out.size()));
        throw CryptoFailure(QStringLiteral("Given final block not properly padded"));
    }
    out.chop(pad);
    return out;
}

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char16_t c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

QString Cryptography::lineSeparator()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

QString Cryptography::toBase64Lines(const QByteArray& bytes)
{
    QString plain;
    plain.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; i += 3) {
        const unsigned b0 = p[i];
        const unsigned b1 = i + 1 < n ? p[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? p[i + 2] : 0;
        // Three bytes become four 6-bit indexes: 77, 97, 110 give 19, 22, 5, 46, which is "TWFu".
        // A lone 77 gives 19 and 16 with two fill characters, "TQ==".
        plain.append(QLatin1Char(alphabet[b0 >> 2]));
        plain.append(QLatin1Char(alphabet[((b0 & 3) << 4) | (b1 >> 4)]));
        plain.append(i + 1 < n ? QLatin1Char(alphabet[((b1 & 15) << 2) | (b2 >> 6)]) : QLatin1Char('='));
        plain.append(i + 2 < n ? QLatin1Char(alphabet[b2 & 63]) : QLatin1Char('='));
    }
    const QString sep = lineSeparator();
    QString out;
    out.reserve(plain.size() + plain.size() / 76 * sep.size());
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        // The separator goes in front of every line but the first, so 76 characters get none and
        // 77 get one.
        if (i > 0)
            out.append(sep);
        out.append(QStringView(plain).mid(i, 76));
    }
    return out;
}

QByteArray Cryptography::fromBase64Lines(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            s.append(c);
    // Tested after the line breaks are gone, since they would upset the count. Empty text passes
    // and gives an empty array.
    if (s.size() % 4 != 0)
        throw CryptoFailure(QStringLiteral("damaged Base64 text (length)"));
    QByteArray out;
    out.reserve(s.size() / 4 * 3);
    for (qsizetype i = 0; i < s.size(); i += 4) {
        const bool last = i + 4 == s.size();
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            const char16_t c = s.at(i + j).unicode();
            // "=" counts as padding only in the last two places of the final group; anywhere else
            // it reaches base64Value and is refused.
            if (c == '=' && last && j >= 2) {
                v[j] = 0;
                ++pad;
                continue;
            }
            // Once padding has begun a letter may not follow, so "TQ=A" is refused.
            if (pad > 0 || (v[j] = base64Value(c)) < 0)
                throw CryptoFailure(QStringLiteral("damaged Base64 text"));
        }
        const unsigned triple = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out.append(char(triple >> 16));
        // Two padding characters leave one byte of the triple, one leaves two: "TQ==" yields just
        // 77.
        if (pad < 2)
            out.append(char((triple >> 8) & 0xFF));
        if (pad < 1)
            out.append(char(triple & 0xFF));
    }
    return out;
}

QString Cryptography::encrypt(const QString& message, const QString& skey, const QString& ivx)
{
    return toBase64Lines(run(true, message.toUtf8(), skey, ivx));
}

// Base64 is decoded before the key is looked at, so damaged text is reported first even if the key
// is unusable too.
QString Cryptography::decrypt(const QString& encrypted, const QString& skey, const QString& ivx)
{
    return QString::fromUtf8(run(false, fromBase64Lines(encrypted), skey, ivx));
}

QString Cryptography::newKeyText()
{
    static constexpr char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned count = sizeof(chars) - 1; // 62
    QString out;
    // Rejected bytes can leave fewer than 16 characters after one draw of 32, so the loop draws
    // again until the text is full. An accepted byte is reduced modulo 62: 100 gives index 38, the
    // letter "m".
    while (out.size() < 16) {
        unsigned char buf[32];
        if (RAND_bytes(buf, sizeof buf) != 1)
            throw CryptoFailure(QStringLiteral("no random numbers available"));
        for (unsigned char b : buf) {
            // 248 = 4 * 62: values above would favour the first letters.
            if (b < 4 * count && out.size() < 16)
                out.append(QLatin1Char(chars[b % count]));
        }
    }
    return out;
}
