#include "lists/Cryptography.h"

#include "lists/CryptoFailure.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <memory>

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// The cipher for AES/CBC/PKCS5Padding under the key's length (16, 24 or 32 bytes), set up for
// one direction. An unusable key leaves the cipher unprepared, so the following step fails.
Ctx getCypher(bool encrypting, const QByteArray& key, const QByteArray& iv, bool& prepared)
{
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw CryptoFailure(QStringLiteral("invalid algorithm"));
    if (iv.size() != 16)
        throw CryptoFailure(QStringLiteral("invalid algorithm parameter."));
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
    case 16: cipher = EVP_aes_128_cbc(); break;
    case 24: cipher = EVP_aes_192_cbc(); break;
    case 32: cipher = EVP_aes_256_cbc(); break;
    default: break;
    }
    prepared = false;
    if (!cipher) {
        std::fprintf(stderr, "Cryptography: invalid key length %d bytes\n", int(key.size()));
        return ctx;
    }
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    const int ok = encrypting ? EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, k, v)
                              : EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, k, v);
    if (ok != 1)
        throw CryptoFailure(QStringLiteral("invalid algorithm"));
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    prepared = true;
    return ctx;
}

QByteArray run(bool encrypting, const QByteArray& in, const QString& skey, const QString& ivx)
{
    if (skey.isNull() || ivx.isNull())
        throw CryptoFailure(QStringLiteral("no key"));
    bool prepared = false;
    Ctx ctx = getCypher(encrypting, skey.toUtf8(), ivx.toUtf8(), prepared);
    if (!prepared)
        throw CryptoFailure(QStringLiteral("Cipher not initialized"));
    if (in.size() > (1 << 28))
        throw CryptoFailure(QStringLiteral("input too long"));
    QByteArray out(in.size() + 32, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* i = reinterpret_cast<const unsigned char*>(in.constData());
    const int ok1 = encrypting ? EVP_EncryptUpdate(ctx.get(), o, &n1, i, int(in.size()))
                               : EVP_DecryptUpdate(ctx.get(), o, &n1, i, int(in.size()));
    if (ok1 != 1)
        throw CryptoFailure(QStringLiteral("cipher failure"));
    const int ok2 = encrypting ? EVP_EncryptFinal_ex(ctx.get(), o + n1, &n2) : EVP_DecryptFinal_ex(ctx.get(), o + n1, &n2);
    if (ok2 != 1)
        throw CryptoFailure(encrypting ? QStringLiteral("cipher failure")
                                       : QStringLiteral("Given final block not properly padded"));
    out.resize(n1 + n2);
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
        plain.append(QLatin1Char(alphabet[b0 >> 2]));
        plain.append(QLatin1Char(alphabet[((b0 & 3) << 4) | (b1 >> 4)]));
        plain.append(i + 1 < n ? QLatin1Char(alphabet[((b1 & 15) << 2) | (b2 >> 6)]) : QLatin1Char('='));
        plain.append(i + 2 < n ? QLatin1Char(alphabet[b2 & 63]) : QLatin1Char('='));
    }
    const QString sep = lineSeparator();
    QString out;
    out.reserve(plain.size() + plain.size() / 76 * sep.size());
    for (qsizetype i = 0; i < plain.size(); i += 76) {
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
            if (c == '=' && last && j >= 2) {
                v[j] = 0;
                ++pad;
                continue;
            }
            if (pad > 0 || (v[j] = base64Value(c)) < 0)
                throw CryptoFailure(QStringLiteral("damaged Base64 text"));
        }
        const unsigned triple = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out.append(char(triple >> 16));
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

QString Cryptography::decrypt(const QString& encrypted, const QString& skey, const QString& ivx)
{
    return QString::fromUtf8(run(false, fromBase64Lines(encrypted), skey, ivx));
}

QString Cryptography::newKeyText()
{
    static constexpr char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned count = sizeof(chars) - 1; // 62
    QString out;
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
