// One mail parsed once for every source: the text the folder watcher takes from a mail file
// (which parts count for which layout), the decoding of transfer encodings and character sets
// by one rule for mailbox and folder mail, subject and sender headers.
#include "MailTestKit.h"

#include "message/MailPart.h"
#include "watch/MaildirFileReader.h"

namespace {

// Builds raw mails as bytes, parses them and asks for the text a layout would get. The choice of
// parts depends on the layout in Core::emailModell, so that is set before getText. The character
// set test also sends the same bytes through MailParsing::parse and expects the same text from
// both ways. A null text means that no text was found, an empty one that a text part was there but
// is not for this layout, and the checks keep the two apart.
QByteArray mail(const QByteArray& headers, const QByteArray& body)
{
    // `headers` is empty or a run of complete lines, each with its CR LF; the CR LF added behind
    // it is the blank line that ends the head.
    return "From: ils@example.org\r\nSubject: Einsatz\r\nMIME-Version: 1.0\r\n" + headers + "\r\n" + body;
}

// The line break before a boundary belongs to the boundary, so the expected text is "Stichwort:
// B3" without one. A mail of a single part keeps its last line break.
const QByteArray alternative =
    "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nStichwort: B3\r\n"
    "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<b>Stichwort:</b> B3\r\n--alt--\r\n";

struct TextCase {
    const char* name;
    QByteArray file;
    int model;
    QString want; // null: no text
};

TEST(MailMessage, FolderTextByLayout)
{
    const QByteArray alt = mail("Content-Type: multipart/alternative; boundary=alt\r\n", alternative);
    const QByteArray mixed = mail("Content-Type: multipart/mixed; boundary=mix\r\n",
                                  "--mix\r\nContent-Type: multipart/alternative; boundary=alt\r\n\r\n" + alternative
                                      + "\r\n--mix\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                        "JVBERi0xLjQK\r\n--mix--\r\n");
    // For layout 1 the HTML part comes last and counts as the text, but gives an empty one, and
    // the plain "Text" before it is lost.
    const QByteArray plainThenHtml = mail("Content-Type: multipart/mixed; boundary=mix\r\n",
                                          "--mix\r\nContent-Type: text/plain\r\n\r\nText\r\n"
                                          "--mix\r\nContent-Type: text/html\r\n\r\n<p>Text</p>\r\n--mix--\r\n");
    // The calendar part ends the walk and has no text to give, so the result is null: "erst" is
    // given up and "nie" is not reached.
    const QByteArray altWithOther = mail("Content-Type: multipart/alternative; boundary=alt\r\n",
                                         "--alt\r\nContent-Type: text/plain\r\n\r\nerst\r\n"
                                         "--alt\r\nContent-Type: text/calendar\r\n\r\nBEGIN:VCALENDAR\r\n"
                                         "--alt\r\nContent-Type: text/plain\r\n\r\nnie\r\n--alt--\r\n");
    // Model 1 is a line layout that wants plain text, 7 the table layout that wants HTML. In the
    // quoted-printable row =DF and =D6 are single bytes that iso-8859-1 reads as ß and Ö.
    const QList<TextCase> cases = {
        {"plain", mail("Content-Type: text/plain\r\n", "Stichwort: F3\r\n"), 1, "Stichwort: F3\r\n"},
        {"no content type is plain", mail("", "Ort: Weg 1\r\n"), 1, "Ort: Weg 1\r\n"},
        {"quoted-printable latin-1",
         mail("Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n",
              "Stra=DFe =D6lspur\r\n"),
         1, "Straße Ölspur\r\n"},
        {"html ignored by line layouts", mail("Content-Type: text/html\r\n", "<p>B3</p>"), 1, ""},
        {"html read by the table layout", mail("Content-Type: text/html\r\n", "<p>B3</p>"), 7, "<p>B3</p>"},
        {"alternative: plain part", alt, 1, "Stichwort: B3"},
        {"alternative: html part for the table layout", alt, 7, "<b>Stichwort:</b> B3"},
        {"mixed: last part with a text", mixed, 1, "Stichwort: B3"},
        {"mixed: an html part still counts as a text", plainThenHtml, 1, ""},
        {"alternative ends at a part of another type, with its text", altWithOther, 1, QString()},
        {"attachment only", mail("Content-Type: application/pdf\r\n", "%PDF-1.4\r\n"), 1, QString()},
    };
    for (const TextCase& c : cases) {
        QString error;
        const auto m = MailParsing::parseMessage(c.file, error);
        ASSERT_TRUE(m) << c.name << ": " << error.toStdString();
        // Set after parsing: the first row for model 7 is parsed while model 1 is still set and
        // yet gives its HTML, so the choice is made in getText.
        Core::emailModell.set(c.model);
        const QString got = MaildirFileReader::getText(*m);
        // A null and an empty QString compare as equal, so the next check alone would miss the
        // difference.
        EXPECT_EQ(got.isNull(), c.want.isNull()) << c.name;
        EXPECT_EQ(got, c.want) << c.name << ": '" << got.toStdString() << "'";
    }
}

TEST(MailMessage, SubjectAndSenderHeaders)
{
    QString error;
    // In the encoded subject "_" stands for a blank and =C3=96 for the two UTF-8 bytes of Ö.
    const auto m = MailParsing::parseMessage("From: a@example.org\r\nSender: Leitstelle Nord <ils@example.org>\r\n"
                                             "Subject: =?UTF-8?Q?Einsatz_=C3=96lspur?=\r\n\r\nText\r\n",
                                             error);
    ASSERT_TRUE(m) << error.toStdString();
    EXPECT_EQ(m->subject, QStringLiteral("Einsatz Ölspur"));
    // `sender` is taken from the From header; the Sender header goes to `senderHeader`, display
    // name included.
    EXPECT_EQ(m->sender, QStringLiteral("a@example.org"));
    EXPECT_EQ(m->senderHeader, QStringLiteral("Leitstelle Nord <ils@example.org>"));

    const auto bare = MailParsing::parseMessage("From: a@example.org\r\n\r\nText\r\n", error);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->subject, QStringLiteral(""));
    // A missing Sender header stays null, so a caller can tell it from one that is there but
    // empty.
    EXPECT_TRUE(bare->senderHeader.isNull());
}

TEST(MailMessage, EmptyDataIsNoMessage)
{
    QString error;
    // Failure shows in two ways that belong together: no message, and a reason in `error`.
    EXPECT_FALSE(MailParsing::parseMessage(QByteArray(), error));
    EXPECT_FALSE(error.isEmpty());
}

// Declared character set, else UTF-8, else windows-1252: the same text whichever source read it.
TEST(MailMessage, OneCharsetRule)
{
    struct Case {
        const char* name;
        QByteArray headers;
        QByteArray body;
        QString want;
    };
    // Literals are split behind \xDF, \x9F and \x84 because the next letter, "e" or "B", is a hex
    // digit and would be drawn into the escape. The byte 0xD6 followed by "l" is not valid UTF-8,
    // so these rows fall through to windows-1252 and give "Ö".
    const QList<Case> cases = {
        {"declared latin-1", "Content-Type: text/plain; charset=iso-8859-1\r\n", "Stra\xDF" "e", "Straße"},
        {"undeclared utf-8", "Content-Type: text/plain\r\n", "Stra\xC3\x9F" "e", "Straße"},
        {"undeclared windows-1252", "Content-Type: text/plain\r\n", "\x84" "Brand\x93 Stra\xDF" "e", "„Brand“ Straße"},
        {"declared utf-8 that is not", "Content-Type: text/plain; charset=utf-8\r\n", "\xD6lspur", "Ölspur"},
        {"unknown set", "Content-Type: text/plain; charset=x-unbekannt\r\n", "\xD6lspur", "Ölspur"},
    };
    for (const Case& c : cases) {
        const QByteArray raw = "From: ils@example.org\r\nSubject: Einsatz\r\nMIME-Version: 1.0\r\n" + c.headers + "\r\n" + c.body;
        QString error;
        const auto folder = MailParsing::parseMessage(raw, error);
        ASSERT_TRUE(folder) << c.name;
        Core::emailModell.set(1);
        EXPECT_EQ(MaildirFileReader::getText(*folder), c.want) << c.name;
        // The mail has a single part, so its text sits on the top part itself.
        EXPECT_EQ(MailParsing::parse(raw).body.text, c.want) << c.name;
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Hands the outcome to the caller as the exit code, 0 for all passed.
    return RUN_ALL_TESTS();
}
