// Credential encryption against the openssl command line as the reference, the stored Base64
// form with its line lengths, and the failures a wrong key or a damaged text must give.
#include "base/Records.h"
#include "lists/CryptoFailure.h"
#include "lists/Cryptography.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

// `openssl enc -aes-<bits>-cbc -K <key hex> -iv <iv hex> -base64 -A` over the UTF-8 of `plain`.
QString opensslEncrypt(const QString& plain, const QString& key, const QString& iv)
{
    // The key length is counted in UTF-8 bytes, not characters, and picks the cipher: 16 bytes
    // give -aes-128-cbc, 24 give -aes-192-cbc.
    const QByteArray k = key.toUtf8();
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-aes-%1-cbc").arg(k.size() * 8), QStringLiteral("-K"),
             QString::fromLatin1(k.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toUtf8().toHex()),
             QStringLiteral("-base64"), QStringLiteral("-A")});
    p.write(plain.toUtf8());
    // openssl reads its standard input to the end; without this end-of-file it would wait for more
    // and run into the 30 seconds below.
    p.closeWriteChannel();
    // A failed start, a time-out and an error exit all come back as text. It holds a colon and a
    // blank, which Base64 lacks, so the comparison fails and shows the cause.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

QString withoutSeparators(QString s)
{
    return s.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

// Sixteen ASCII characters are sixteen bytes: an AES-128 key here, one cipher block for the vector
// below. opensslEncryptRaw names aes-128 outright, so it depends on this length.
const QString key16 = QStringLiteral("AbCdEfGhIjKlMnOp");
const QString iv16 = QStringLiteral("0123456789QRSTUV");

// Only CryptoFailure is turned into text; another exception type leaves this function and fails
// the test. A normal return gives "no failure", which no expected message may equal.
QString failureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CryptoFailure& e) {
        return e.message();
    }
    return QStringLiteral("no failure");
}

TEST(Cryptography, MatchesTheOpensslCommandLine)
{
    // The lengths sit on padding edges: the empty text becomes one block of padding, 47 bytes fill
    // three blocks with one padding byte, 48 need a fourth block. The last text has 200 characters
    // but 400 UTF-8 bytes; the emoji is a surrogate pair in UTF-16 and four bytes in UTF-8.
    const std::vector<QString> plains{u(u"blindtex"), u(u"benutzername"), u(u"hier Accesskey eingeben"),
                                      u(u"Grüße äöü ß € \U0001F692"), u(u""), QString(47, QLatin1Char('x')),
                                      QString(48, QLatin1Char('x')), QString(200, QChar(0xE4))};
    const std::vector<std::pair<QString, QString>> keys{
        {key16, iv16},
        {u(u"ABCDEFGHIJKLMNOPQRSTUVWX"), iv16}, // 24 bytes: AES-192, as an old key file may hold
        {u(u"ÄbCdEfGhIjKlMnOp"), iv16},         // 16 characters, 17 bytes: no AES key
    };
    for (const auto& key : keys) {
        const QString& k = key.first;
        const QString& v = key.second;
        for (const QString& plain : plains) {
            const QString where = k + QStringLiteral(" / ") + plain.left(20);
            // The 17-byte key leaves the loop before openssl is asked: it would make the option
            // -aes-136-cbc, which is no cipher. Every plain text, the empty one too, must be
            // refused with the same message.
            if (k.toUtf8().size() == 17) {
                EXPECT_EQ(failureOf([&] { Cryptography::encrypt(plain, k, v); }), QStringLiteral("Cipher not initialized"));
                continue;
            }
            const QString ours = Cryptography::encrypt(plain, k, v);
            EXPECT_EQ(withoutSeparators(ours), opensslEncrypt(plain, k, v)) << where.toStdString();
            EXPECT_EQ(Cryptography::decrypt(ours, k, v), plain) << where.toStdString();
            // Decrypts the reference's own output as well: a mistake made alike by encrypt and
            // decrypt would pass the round trip above.
            EXPECT_EQ(Cryptography::decrypt(opensslEncrypt(plain, k, v), k, v), plain) << where.toStdString();
        }
    }
}

// Raw blocks from `openssl enc -nopad`, so that the padding our decryption finds is chosen here.
QString opensslEncryptRaw(const QByteArray& blocks)
{
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-nopad"), QStringLiteral("-K"),
             QString::fromLatin1(key16.toUtf8().toHex()), QStringLiteral("-iv"),
             QString::fromLatin1(iv16.toUtf8().toHex()), QStringLiteral("-base64"), QStringLiteral("-A")});
    p.write(blocks);
    p.closeWriteChannel();
    // An empty text stands for failure, and the ASSERT in the test below stops on it. With -nopad
    // openssl refuses input that is not a multiple of 16 bytes.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

TEST(Cryptography, PaddingIsCheckedByEveryByte)
{
    struct Case {
        const char* name;
        QByteArray tail; // the last bytes of two blocks of 'a'
        int kept;        // bytes left after the padding; -1: refused
    };
    // The last byte names the padding length n, from 1 to 16, and the last n bytes must all equal
    // it. With four bytes 03 only three go: 32 - 3 = 29 stay, and the fourth is text. In the last
    // case 10 hex asks for sixteen equal bytes, but the first is 0f. The explicit size matters for
    // "\x00", which would otherwise give an empty array.
    const std::vector<Case> cases{
        {"one byte", QByteArray("\x01", 1), 31},
        {"two bytes", QByteArray("\x02\x02", 2), 30},
        {"a whole block", QByteArray(16, '\x10'), 16},
        {"zero", QByteArray("\x00", 1), -1},
        {"more than a block", QByteArray("\x11", 1), -1},
        {"one byte of three differs", QByteArray("\x03\x04\x03", 3), -1},
        {"a byte before the padding that looks like it", QByteArray("\x03\x03\x03\x03", 4), 29},
        {"first byte of the block differs", QByteArray("\x0f") + QByteArray(15, '\x10'), -1},
    };
    for (const Case& c : cases) {
        QByteArray plain(32, 'a');
        plain.replace(32 - c.tail.size(), c.tail.size(), c.tail);
        const QString enc = opensslEncryptRaw(plain);
        ASSERT_FALSE(enc.isEmpty()) << c.name;
        if (c.kept < 0) {
            EXPECT_EQ(failureOf([&] { Cryptography::decrypt(enc, key16, iv16); }),
                      QStringLiteral("Given final block not properly padded"))
                << c.name;
        } else {
            EXPECT_EQ(Cryptography::decrypt(enc, key16, iv16).toLatin1(), plain.left(c.kept)) << c.name;
        }
    }
}

TEST(Cryptography, Base64LinesOfSeventySixCharacters)
{
    struct Case {
        int plainBytes;
        std::vector<int> lines; // characters per line
    };
    // Padding rounds up to the next multiple of 16 and adds a full block when the length already
    // is one. Base64 makes 4 characters of 3 bytes, so a line of 76 holds 57. Traced for 48: 64
    // cipher bytes, 88 characters, 76 + 12. For 111 there are 152 characters, two full lines with
    // no separator behind them.
    const std::vector<Case> cases{
        {0, {24}},          // one padding block
        {47, {64}},         // 48 cipher bytes: one line, no separator
        {48, {76, 12}},     // 64 cipher bytes: 57 + 7
        {111, {76, 76}},    // 112 cipher bytes: 57 + 55
        {112, {76, 76, 20}}, // 128 cipher bytes: 57 + 57 + 14
    };
    for (const Case& c : cases) {
        const QString enc = Cryptography::encrypt(QString(c.plainBytes, QLatin1Char('a')), key16, iv16);
        const QStringList lines = enc.split(QLatin1Char('\n'));
        std::vector<int> lengths;
        for (const QString& l : lines)
            lengths.push_back(int(l.size()));
        EXPECT_EQ(lengths, c.lines) << c.plainBytes;
        EXPECT_FALSE(enc.contains(QLatin1Char('\r')));
        EXPECT_FALSE(enc.endsWith(QLatin1Char('\n')));
    }
    EXPECT_EQ(Cryptography::lineSeparator(), QStringLiteral("\n"));
}

TEST(Cryptography, DecodingIgnoresLineSeparatorsOnly)
{
    const QString plain = u(u"Zugangsschlüssel für die Wache Nord 4711, lang genug für zwei Zeilen");
    const QString lf = Cryptography::encrypt(plain, key16, iv16);
    // If the text fitted on one line, lf, crlf and the stripped form would be equal and the loop
    // would prove little.
    ASSERT_TRUE(lf.contains(QLatin1Char('\n')));
    QString crlf = lf;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    for (const QString& form : {lf, crlf, withoutSeparators(lf), lf + QLatin1Char('\n'), QStringLiteral("\r\n") + crlf})
        EXPECT_EQ(Cryptography::decrypt(form, key16, iv16), plain);
}

TEST(Cryptography, AWrongKeyOrADamagedTextFailsCleanly)
{
    const QString enc = Cryptography::encrypt(u(u"geheim"), key16, iv16);
    // Six bytes become one block: 16 bytes, 24 characters. The edits below count on this size:
    // left(20) is well-formed Base64 but only 15 bytes, left(23) breaks the last group of four.
    ASSERT_EQ(enc.size(), 24);
    struct Case {
        const char* name;
        std::function<void()> f;
    };
    QString starred = enc;
    starred[3] = QLatin1Char('*');
    QString midPad = enc;
    midPad[5] = QLatin1Char('=');
    // The CrKey is built inside its lambda, so a refusal by its constructor would count as well as
    // one by encrypt.
    const std::vector<Case> cases{
        {"wrong key", [&] { Cryptography::decrypt(enc, u(u"AbCdEfGhIjKlMnOq"), iv16); }},
        {"character outside the alphabet", [&] { Cryptography::decrypt(starred, key16, iv16); }},
        {"blank inside", [&] { Cryptography::decrypt(enc.left(8) + QLatin1Char(' ') + enc.mid(8), key16, iv16); }},
        {"length not a multiple of four", [&] { Cryptography::decrypt(enc.left(23), key16, iv16); }},
        {"padding inside", [&] { Cryptography::decrypt(midPad, key16, iv16); }},
        {"cipher text not whole blocks", [&] { Cryptography::decrypt(enc.left(20), key16, iv16); }},
        {"empty text", [&] { Cryptography::decrypt(QString(), key16, iv16); }},
        {"vector of 15 characters", [&] { Cryptography::decrypt(enc, key16, iv16.left(15)); }},
        {"key object holding no key", [&] { Cryptography::encrypt(u(u"x"), CrKey(key16.left(15), iv16)); }},
    };
    for (const Case& c : cases) {
        // What the call prints is captured and dropped. The capture ends before the expectations,
        // so that their own messages still appear.
        testing::internal::CaptureStdout();
        const QString failure = failureOf(c.f);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(failure, QStringLiteral("no failure")) << c.name;
        EXPECT_FALSE(failure.contains(key16)) << c.name;
    }
    EXPECT_EQ(failureOf([&] { Cryptography::encrypt(u(u"x"), key16, iv16.left(15)); }),
              QStringLiteral("invalid algorithm parameter."));
    // The undamaged text still decrypts, so the failures above come from the damage. This also
    // runs the overload that takes a key object.
    EXPECT_EQ(Cryptography::decrypt(enc, CrKey(key16, iv16)), u(u"geheim"));
}

TEST(Cryptography, NewKeyTextsAreSixteenRandomLettersAndDigits)
{
    QSet<QString> seen;
    QSet<QChar> chars;
    for (int i = 0; i < 200; ++i) {
        const QString t = Cryptography::newKeyText();
        ASSERT_EQ(t.size(), 16);
        for (QChar c : t) {
            ASSERT_TRUE((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                << t.toStdString();
            chars.insert(c);
        }
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 200);
    // If all 62 characters are equally likely, a given one is missing from 3200 draws with
    // (61/62)^3200, about 10^-23.
    EXPECT_EQ(chars.size(), 62); // 3200 draws leave no character out
    // One generator serves for key and vector: both need 16 bytes, and letters and digits take one
    // byte each in UTF-8.
    const CrKey k(Cryptography::newKeyText(), Cryptography::newKeyText());
    EXPECT_TRUE(k.hasKey());
    EXPECT_EQ(Cryptography::decrypt(Cryptography::encrypt(u(u"blindtex"), k), k), u(u"blindtex"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
