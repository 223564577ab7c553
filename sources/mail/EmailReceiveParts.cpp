/*
 * Turns the parts of a mail into text for evaluation and deals with attachments on the way.
 * getText gives MailText::text a walk whose attachment callback picks, by the configured model,
 * between PDF text extraction, the XML alarm reader and the print hook. Extraction and XML reading
 * both pass their data through files with fixed relative names, so they count on one such run at a
 * time in a working directory. Their failures are logged and end as an empty string.
 */
#include "ChildProcess.h"
#include "message/MailPart.h"
#include "message/MailText.h"
#include "ReceiverState.h"

#include "mailparse/GeldernParser.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <exception>

namespace {

const QString pdfFile = QStringLiteral("pdf.pdf");
const QString textFile = QStringLiteral("test.txt");
const QString xmlFile = QStringLiteral("alarm.xml");
constexpr int extractorBoundMs = 30000;

// Not derived from std::exception, so a try block around writeFile needs its own catch for it.
struct Failure {
    QString text;
};

// Writes `data` to `name` through a temporary file, so no half-written file is ever read.
void writeFile(const QString& name, const QByteArray& data)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    // QSaveFile replaces the target only in commit(). When a throw leaves this function earlier,
    // its destructor drops the temporary file and an existing target stays as it was.
    QSaveFile out(name);
    // Unbuffered, so a write the disk takes only in part fails instead of being committed cut.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Failure{name + QStringLiteral(" nicht schreibbar: ") + out.errorString()};
    if (!EmailReceive::copyStream(in, out) || !out.commit())
        throw Failure{name + QStringLiteral(" nicht geschrieben: ") + out.errorString()};
}

void printAttachment(const MailPart& part, EmailReceive* owner)
{
    if (AlarmPrinterSettings::printPdf.get()) {
        EmailReceive::PdfPrinter printer(part.data, owner);
        printer.run();
    }
}

} // namespace

std::optional<QString> EmailReceive::getText(const MailPart& part)
{
    Logger* log = Core::logger();
    const int model = Core::emailModell.get();
    TextWalk walk;
    walk.htmlModels = {mLUX_TABELLE, mSEC, mILST3};
    walk.htmlAlternativeEndsAtOther = true;
    walk.mixedLastNonBlank = true;
    // Chooses by type and model. With mKAHLA a PDF is read as text and not printed; with mGELDERN
    // a PDF goes to printing and each other attachment to saveXML, whatever its type; with other
    // models all attachments reach printAttachment. A failed extraction returns an optional
    // holding an empty string, which is not the same as the nullopt that follows printing.
    walk.attachment = [&](const MailPart& p) -> std::optional<QString> {
        if (p.isMimeType(QStringLiteral("application/pdf"))) {
            log->info(QStringLiteral("PDF in E-Mail gefunden! ") + QString::number(model));
            if (model == mKAHLA) {
                const QString text = getPdfText(p);
                log->fine(text);
                return text;
            }
        } else if (model == mGELDERN) {
            return saveXML(p);
        }
        printAttachment(p, this);
        return std::nullopt;
    };
    return MailText::text(part, model, walk, log);
}

QString EmailReceive::getPdfText(const MailPart& part)
{
    Logger* log = Core::logger();
    log->finest(QStringLiteral("start getPdfText"));
    try {
        // A text file left by an earlier extraction must not pass for this one.
        if (QFile::exists(textFile) && !QFile::remove(textFile))
            throw Failure{textFile + QStringLiteral(" nicht löschbar")};
        writeFile(pdfFile, part.data);

        // Read once, so that the encoding asked of pdftotext and the decoding of its output at the
        // end agree even if the setting changes in between.
        const bool utf8 = utf.get();
        QStringList args;
        if (!utf8)
            args << QStringLiteral("-enc") << QStringLiteral("Latin1");
        args << pdfFile << textFile;
        log->finest(QStringLiteral("starte PDF-Textauszug: pdftotext"));
        const ChildProcess::Result run = ChildProcess::run(QStringLiteral("pdftotext"), args, extractorBoundMs);
        log->finest(QStringLiteral("PDF-Textauszug beendet"));
        if (run.outcome == ChildProcess::Outcome::NotStarted)
            throw Failure{QStringLiteral("pdftotext nicht gestartet: ") + run.error};
        if (run.outcome == ChildProcess::Outcome::TimedOut)
            throw Failure{QStringLiteral("pdftotext nach ") + QString::number(extractorBoundMs / 1000)
                          + QStringLiteral(" s abgebrochen")};
        // Success is judged by the output file, not by the exit code, which only goes into the
        // message. This works because the old file was removed before the run.
        QFile in(textFile);
        if (!in.open(QIODevice::ReadOnly))
            throw Failure{QStringLiteral("kein Text aus dem PDF (pdftotext Status ")
                          + QString::number(run.exitCode) + QStringLiteral(")")};
        const QByteArray bytes = in.readAll();
        in.close();
        // With devPrintSP on, the extracted text stays on disk until the next extraction removes
        // it.
        if (!Core::devPrintSP.get())
            QFile::remove(textFile);
        if (bytes.isEmpty())
            throw Failure{QStringLiteral("das PDF enthält keinen Text")};
        return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    } catch (const Failure& f) {
        log->warning(QStringLiteral("PDF: ") + f.text);
    } catch (const std::exception& e) {
        log->warning(QStringLiteral("PDF: ") + QString::fromLocal8Bit(e.what()));
    }
    log->finest(QStringLiteral("end null getPdfText"));
    return QStringLiteral("");
}

QString EmailReceive::saveXML(const MailPart& part)
{
    Logger* log = Core::logger();
    log->finest(QStringLiteral("start saveXML"));
    try {
        writeFile(xmlFile, part.data);
        {
            GeldernParser reader; // reads the file here; the send runs on a thread of its own
        }
        // The block above has already destroyed the reader when its input file is removed.
        QFile::remove(xmlFile);
        log->finest(QStringLiteral("end safeXML"));
        return QStringLiteral("");
    } catch (const Failure& f) {
        log->warning(QStringLiteral("XML: ") + f.text);
    } catch (const std::exception& e) {
        log->warning(QStringLiteral("XML: ") + QString::fromLocal8Bit(e.what()));
    }
    // Reached only after a failure; removing a file that was never written does no harm, since the
    // result is ignored.
    QFile::remove(xmlFile);
    log->finest(QStringLiteral("end null safeXML"));
    return QStringLiteral("");
}

// Copies until read() reports 0, the end of the data. 2500 bytes pass as 1024, 1024 and 452, then
// the fourth read ends the loop with true. A read error or a write that takes fewer bytes than
// offered gives false, which writeFile turns into a Failure before commit().
bool EmailReceive::copyStream(QIODevice& in, QIODevice& out)
{
    char buf[1024];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        if (out.write(buf, n) != n)
            return false;
    }
}

void EmailReceive::PdfPrinter::run()
{
    try {
        // Tests the content, not the declared type, because getText passes attachments of other
        // types here too. Empty data fails the test as well.
        if (!m_data.startsWith("%PDF-")) {
            Core::logger()->warning(QStringLiteral("Printer: Anhang ist kein PDF und wird nicht gedruckt"));
            return;
        }
        auto print = UiHooks::printAttachment.get();
        if (!print) {
            Core::logger()->severe(QStringLiteral("Printer: Fehler beim PDF ausdrucken kein Druckdienst eingerichtet"));
            return;
        }
        print(m_data);
    } catch (const std::exception& e) {
        Core::logger()->severe(QStringLiteral("Printer: Fehler beim PDF ausdrucken ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Core::logger()->severe(QStringLiteral("Printer: Fehler beim PDF ausdrucken"));
    }
}
