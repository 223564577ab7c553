// From a mail's MIME tree to the text a layout needs: plain or HTML by model, the walks over
// alternatives and mixed parts, character sets, PDF text by the outside extractor, XML and PDF
// attachments; and the POP3 receiver's own walk over the parts, end to end.
#include "MailReceiveKit.h"

#include "message/MailPart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace MailReceiveKit;

namespace {

// Builds MIME mails from nested pieces and checks which text, print jobs and requests come out of
// them. The part builders return headers and body without a mail head, so one result can be a part
// of the next; message() puts the head in front at the end. PartsTest gives the parsed tree
// straight to EmailReceive::getText, while PartsReceiveTest delivers the bytes to a mail server
// and looks at the requests sent. Both work in a temporary folder, because files are written under
// fixed names in the current one. Nested multiparts need different boundaries, or an inner one
// would end the outer.
QByteArray multipart(const QByteArray& type, const QByteArray& boundary, const QList<QByteArray>& parts)
{
    QByteArray m = "Content-Type: " + type + "; boundary=\"" + boundary + "\"\r\n\r\n";
    for (const QByteArray& p : parts)
        m += "--" + boundary + "\r\n" + p + "\r\n";
    // The two dashes behind the boundary close the multipart; the line break before it is not part
    // of the last body.
    return m + "--" + boundary + "--\r\n";
}

QByteArray part(const QByteArray& type, const QByteArray& body, const QByteArray& extra = QByteArray())
{
    // `extra` holds further header lines, each with its own CR LF, as the blank line follows at
    // once.
    return "Content-Type: " + type + "\r\n" + extra + "\r\n" + body;
}

QByteArray base64Part(const QByteArray& type, const QByteArray& data, const QByteArray& name)
{
    // Base64 carries the bytes of a PDF or an image through the mail unchanged, so a test can
    // compare the attachment byte for byte.
    return "Content-Type: " + type + "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\""
           + name + "\"\r\n\r\n" + data.toBase64() + "\r\n";
}

QByteArray message(const QByteArray& mimeBody)
{
    // No blank line is added here: `mimeBody` starts with its own Content-Type header and brings
    // the blank line with it.
    return "From: Leitstelle <lst@example.org>\r\nTo: alarm@localhost\r\nSubject: Einsatz\r\nMIME-Version: 1.0\r\n"
           + mimeBody;
}

// A one-page PDF with `text` on it, with a correct cross-reference table.
QByteArray pdfWith(const QByteArray& text)
{
    // The text goes between round brackets without escaping, so it must hold no brackets or
    // backslashes.
    const QByteArray content = "BT /F1 12 Tf 20 50 Td (" + text + ") Tj ET";
    // An object's number is its place in this list plus one, and references such as "4 0 R" rely
    // on that. Adding or moving an object means renumbering them.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Noted before the object is written, as the table needs the position of its first byte.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // One more than the objects, 6 for 5: entry 0 is the fixed head of the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes long: ten digits for the offset, padded with zeros, and
    // ten more with the line end.
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The two parts name different keywords, B3 and H7, so the result shows which one was read.
const QByteArray kAlternative = multipart(
    "multipart/alternative", "alt",
    {part("text/plain; charset=utf-8", "Stichwort: B3"), part("text/html; charset=utf-8", "<p>Stichwort: H7</p>")});

class PartsTest : public MailTestKit::MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path()); // "pdf.pdf", "test.txt", "alarm.xml" live in the working folder
        // Off by default here; the PDF test turns it on to see the extracted text file kept.
        Core::devPrintSP.set(false);
        EmailReceive::utf.set(true);
        AlarmPrinterSettings::printPdf.set(false);
    }
    void TearDown() override
    {
        // The hook set by the printing test refers to a local variable of that test and must not
        // outlive it.
        UiHooks::printAttachment.clear();
        // The temporary folder is deleted with the fixture, after this; by then the process must
        // have left it.
        QDir::setCurrent(m_oldDir);
        MailTest::TearDown();
    }
    // Gives no value when the mail has no text at all, and an empty string when there is a text
    // part the model doesn't take.
    std::optional<QString> textOf(int model, const QByteArray& raw)
    {
        Core::emailModell.set(model);
        EmailReceive receiver;
        return receiver.getText(MailParsing::parse(message(raw)).body);
    }

    QTemporaryDir m_dir;
    QString m_oldDir;
};

TEST_F(PartsTest, TextByModelAndStructure)
{
    // The HTML sits one level deeper, beside its logo, so for model 7 the walk must go into the
    // related part.
    const QByteArray related = multipart(
        "multipart/alternative", "alt2",
        {part("text/plain", "nur Text"),
         multipart("multipart/related", "rel",
                   {part("text/html; charset=utf-8", "<b>HTML-Alarm</b>"), base64Part("image/png", "\x89PNG....", "logo.png")})});
    // The blank second part and the archive don't count as text, so the walk falls back on
    // "Stichwort: F2".
    const QByteArray mixed = multipart(
        "multipart/mixed", "mix",
        {part("text/plain", "Stichwort: F2"), part("text/plain", "  \r\n"), base64Part("application/zip", "PK\x03\x04", "a.zip")});
    struct Case {
        const char* name;
        int model;
        QByteArray raw;
        std::optional<QString> want;
    };
    // An HTML mail for model 1 gives an empty text, an image gives none. The byte 0x80 alone is
    // not valid UTF-8 and is read as windows-1252, where it is the euro sign.
    const std::vector<Case> cases = {
        {"plain part of an alternative for model 1", EmailReceive::mILST1, kAlternative, QStringLiteral("Stichwort: B3")},
        {"HTML part of an alternative for model 7", EmailReceive::mLUX_TABELLE, kAlternative,
         QStringLiteral("<p>Stichwort: H7</p>")},
        {"related part by the mixed walk for model 7", EmailReceive::mLUX_TABELLE, related,
         QStringLiteral("<b>HTML-Alarm</b>")},
        {"last part with text of a mixed mail", EmailReceive::mILST1, mixed, QStringLiteral("Stichwort: F2")},
        {"HTML alone for model 1", EmailReceive::mILST1, part("text/html", "<p>x</p>"), QStringLiteral("")},
        {"an image alone", EmailReceive::mILST1, part("image/png", "...."), std::nullopt},
        {"declared charset, quoted-printable", EmailReceive::mILST1,
         part("text/plain; charset=iso-8859-1", "Stra=DFe", "Content-Transfer-Encoding: quoted-printable\r\n"),
         QStringLiteral("Straße")},
        {"unknown charset, UTF-8 bytes", EmailReceive::mILST1, part("text/plain; charset=x-unbekannt", "Straße"),
         QStringLiteral("Straße")},
        {"no charset, windows-1252 bytes", EmailReceive::mILST1, part("text/plain", "Preis 5 \x80"),
         QStringLiteral("Preis 5 €")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(c.model, c.raw), c.want);
    }
}

TEST_F(PartsTest, PdfTextForModel13)
{
    const QByteArray raw = multipart("multipart/mixed", "m",
                                     {part("text/plain", "siehe Anhang"),
                                      base64Part("application/pdf", pdfWith("Einsatz B3 Hauptstrasse 12"), "alarm.pdf")});
    // The text file is left behind only when the setting is on, the PDF file either way. The round
    // with the setting off comes first, so no file from the other round can disturb it.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "devPrintAll on" : "devPrintAll off");
        Core::devPrintSP.set(keep);
        const std::optional<QString> text = textOf(EmailReceive::mKAHLA, raw);
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->contains(QStringLiteral("Einsatz B3 Hauptstrasse 12"))) << text->toStdString();
        EXPECT_EQ(QFile::exists(QStringLiteral("test.txt")), keep);
        EXPECT_TRUE(QFile::exists(QStringLiteral("pdf.pdf")));
    }
    // A stale text file from an earlier run never passes for the text of a broken PDF.
    QFile stale(QStringLiteral("test.txt"));
    // Opening for writing empties the file that the last round left, so only the old text is in
    // it.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("alter Text");
    // Closing writes the text to disk before the extractor's turn.
    stale.close();
    Core::devPrintSP.set(false);
    // A PDF that can't be read still counts as a text, an empty one, and leaves a warning.
    EXPECT_EQ(textOf(EmailReceive::mKAHLA, base64Part("application/pdf", "%PDF-kaputt", "x.pdf")), QStringLiteral(""));
    EXPECT_TRUE(log->hasStart(Level::Warning, QStringLiteral("PDF: ")));
}

TEST_F(PartsTest, AttachmentsArePrintedOnlyWhenOnAndOnlyAsPdf)
{
    std::vector<QByteArray> printed;
    // Stands in for the printer and keeps the bytes of each job.
    UiHooks::printAttachment.set([&](const QByteArray& data) { printed.push_back(data); });
    const QByteArray pdf = pdfWith("Alarmfax");
    const QByteArray raw = multipart("multipart/mixed", "m",
                                     {part("text/plain", "Stichwort: B3"), base64Part("application/pdf", pdf, "fax.pdf"),
                                      base64Part("application/octet-stream", "MZ\x90\x00", "x.exe")});
    EXPECT_EQ(textOf(EmailReceive::mDME_NACHRICHT, raw), QStringLiteral("Stichwort: B3"));
    EXPECT_TRUE(printed.empty()) << "printing of attachments is off";
    AlarmPrinterSettings::printPdf.set(true);
    EXPECT_EQ(textOf(EmailReceive::mDME_NACHRICHT, raw), QStringLiteral("Stichwort: B3"));
    // Stops the test here if nothing was printed, since the next line reads the first entry.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], pdf);
    // The second attachment is not a PDF: it is refused with a warning and makes no job.
    EXPECT_TRUE(log->has(Level::Warning, QStringLiteral("Printer: Anhang ist kein PDF und wird nicht gedruckt")));
}

// End to end over the mailbox: the POP3 walk hands every text part to the evaluator; an XML
// attachment read over IMAP is sent as the dispatch centre's alarm file.
class PartsReceiveTest : public ReceiveTest {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_oldDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override
    {
        // The base class is taken down while the temporary folder is still the current one, so
        // anything written under a bare name until then lands there.
        ReceiveTest::TearDown();
        QDir::setCurrent(m_oldDir);
    }
    QTemporaryDir m_dir;
    QString m_oldDir;
};

TEST_F(PartsReceiveTest, Pop3EvaluatesEveryTextPartAndSkipsAttachments)
{
    const QByteArray alternative = multipart(
        "multipart/alternative", "alt",
        {part("text/plain; charset=utf-8", "Stichwort: B3"), part("text/html; charset=utf-8", "Stichwort: H7\r\n<p>Plan</p>")});
    const QByteArray raw = message(multipart("multipart/mixed", "mix",
                                             {alternative, base64Part("application/pdf", pdfWith("x"), "fax.pdf")}));
    // The mail is in the mailbox before the receiver is switched on.
    ASSERT_TRUE(dovecot().deliver(raw));
    switchOn(EmailReceive::sPOP3S, dovecot().pop3sPort());
    ASSERT_TRUE(service().waitForRequests(1, 15000));
    // Both alternatives are read, not just one as in getText: " B3 " and " H7 " are joined and
    // each blank is sent as a plus sign.
    EXPECT_TRUE(posts().value(0).startsWith(QStringLiteral("type=+B3++H7+&"))) << posts().value(0).toStdString();
    EXPECT_TRUE(log->hasStart(Level::Fine, QStringLiteral("Text k 0: Stichwort: B3")));
    EXPECT_TRUE(log->hasStart(Level::Fine, QStringLiteral("no text 1: [application/pdf, ")));
}

TEST_F(PartsReceiveTest, XmlAttachmentOverImapIsSentAndRemoved)
{
    // The path starts at the source folder because the current folder is the temporary one.
    QFile xml(TestSupport::sourceDir() + QStringLiteral("/tests/fixtures/xml/alarm.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    Core::emailModell.set(EmailReceive::mGELDERN);
    switchOn(EmailReceive::sIMAP, dovecot().imapsPort());
    // Delivers only once the connection is idling, so the mail comes in as a new one during IDLE.
    ASSERT_TRUE(waitForLog(Level::Fine, QStringLiteral("Imap Starting IDLE")));
    // The attachment is declared as plain bytes, so its content type doesn't say that it is XML.
    ASSERT_TRUE(dovecot().deliver(message(multipart(
        "multipart/mixed", "mix",
        {part("text/plain", "Einsatzdaten im Anhang"), base64Part("application/octet-stream", xml.readAll(), "alarm.xml")}))));
    ASSERT_TRUE(service().waitForRequests(1, 20000));
    EXPECT_TRUE(posts().value(0).startsWith(QStringLiteral("type=B3+Brand+Wohnhaus&"))) << posts().value(0).toStdString();
    // Polled with a time limit, because the file may go only after the request has come in.
    EXPECT_TRUE(waitFor([] { return !QFile::exists(QStringLiteral("alarm.xml")); }, 5000));
    // The plain part holds no alarm data, yet the mail must not be logged as one without an alarm.
    EXPECT_FALSE(log->hasStart(Level::Fine, QStringLiteral("E-Mail empfangen, die keinen Alarm auslöste")));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A failure in any test, the mailbox ones included, gives a non-zero exit code.
    return RUN_ALL_TESTS();
}
