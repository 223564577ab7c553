// Dispatch sheets and PDF attachments printed on a real CUPS scheduler with cups-pdf queues,
// read back with pdftotext. Painting needs the toolkit's graphical application object: the
// test makes one on the offscreen platform.
#include "MailTestKit.h"

#include "alert/AlertParser.h"
#include "hooks/UiHooks.h"
#include "mail/EmailReceive.h"
#include "message/MailPart.h"
#include "net/SentAlert.h"
#include "printing/AlarmPrinter.h"
#include "printing/PdfPrinter.h"
#include "support/Cups.h"
#include "support/ServiceDouble.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPageSize>
#include <QTemporaryDir>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <chrono>
#include <thread>

using MailTestKit::LogCapture;

namespace {

// One scheduler serves the whole test binary. It is created by the first suite set-up that needs
// it and deleted at the end of main; it stays null when no test of the fixture below runs, and
// deleting null does nothing.
CupsServer* cups = nullptr;

// Gives a test the running scheduler, known printer settings, a log to search and a job-id mark.
// Tests find their own jobs by asking for ids above that mark, because the scheduler and its job
// list outlive the single test.
class PrintingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The suite set-up can run again in one process, for example with repeated runs; the
        // existing scheduler is then kept.
        if (cups)
            return;
        cups = new CupsServer;
        // Two queues are needed: the tests name queue 1, while queue 0 is the one expected as
        // default, so a job shows by its queue whether the named printer or the fall-back was
        // used.
        if (!cups->start({QStringLiteral("a"), QStringLiteral("b")}))
            ADD_FAILURE() << "cupsd: " << cups->errorString().toStdString();
    }
    void SetUp() override
    {
        // A failed start shows up here as an empty queue name. A fatal failure in SetUp makes
        // googletest skip the test body, but TearDown still runs.
        ASSERT_FALSE(cups->queue(1).isEmpty());
        Core::logger()->setLevel(Level::All);
        Core::logger()->setUseParentHandlers(false);
        Core::logger()->addHandler(log);
        AlarmPrinter::printer.set(cups->queue(1));
        AlarmPrinter::kopien.set(1);
        AlarmPrinter::fontSize.set(18);
        ASSERT_TRUE(cups->waitUntilIdle(20000));
        const auto before = cups->jobs();
        // Takes the last entry as the highest id, so it relies on the job list being in ascending
        // order. Waiting for an idle scheduler first keeps work of an earlier test from
        // overlapping with this one.
        lastJob = before.isEmpty() ? 0 : before.last().id;
    }
    void TearDown() override
    {
        Core::logger()->removeHandler(log);
        Core::logger()->setUseParentHandlers(true);
        Core::logger()->setLevel(Level::Info);
    }

    // The jobs since SetUp (or the last call), once the scheduler has finished them.
    QList<CupsJob> newJobs(int atLeast = 0)
    {
        // Printing may go on after the call that asked for it has returned, so the jobs are polled
        // for, for up to 20 seconds. On a timeout the list is simply shorter, and the size check
        // in the calling test fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        QList<CupsJob> fresh;
        for (;;) {
            fresh.clear();
            for (const CupsJob& j : cups->jobs())
                if (j.id > lastJob)
                    fresh << j;
            // With the default of 0 this holds on the first pass, so a test expecting no job does
            // not sit out the deadline.
            if (fresh.size() >= atLeast || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(cups->waitUntilIdle(20000));
        // Read a second time: the entries from the polling loop may date from before the jobs were
        // finished, and further jobs may have come in since.
        fresh.clear();
        for (const CupsJob& j : cups->jobs())
            if (j.id > lastJob)
                fresh << j;
        // Moves the mark on, so that a test calling this in a loop gets just the jobs of the
        // current round.
        if (!fresh.isEmpty())
            lastJob = fresh.last().id;
        return fresh;
    }

    // Sheets that came out of one job: the copies the scheduler was asked for times the pages.
    static int sheets(const CupsJob& job)
    {
        const QString pdf = cups->outputOf(job);
        // Has to be an EXPECT, since the ASSERT macros return without a value and this function
        // returns an int.
        EXPECT_FALSE(pdf.isEmpty()) << "no output for job " << job.id;
        // The product is the same whether copies are asked of the scheduler or written as repeated
        // pages: 3 copies of 1 page and 1 copy of 3 pages both give 3.
        return job.copies * CupsServer::pdfPages(pdf);
    }

    // googletest builds a new fixture object per test, so the capture starts out empty.
    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
    int lastJob = 0;
};

// Makes a one-page PDF in memory whose text can be found again with pdftotext.
QByteArray pdfWithText(const QString& text)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope matters: the painter is destroyed first and ends the page, then the
        // writer completes the document. Reading the buffer before that would give a truncated
        // PDF.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(20);
        painter.setFont(font);
        // The writer's default is 1200 units per inch, so this is 12 points right and 36 points
        // down from the painter's origin.
        painter.drawText(QPointF(200, 600), text);
    }
    return buffer.data();
}

// ---- the sheet's lines ----

struct SheetCase {
    // Printed when a case fails, to tell the table rows apart.
    const char* name;
    QStringList fields; // keyword, message, address, groups, vehicles
    QStringList lines;
};

TEST(SheetLines, FieldsBecomeShortLines)
{
    // 26 letters and 9 digits make 35 characters; cut at 30 the keyword ends in "0123".
    const QString k35 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678");
    // 40 + 40 + 15 = 95 characters, with a new letter at each expected cut, so a piece of the
    // wrong length shows at once.
    const QString m95 = QString(40, QLatin1Char('a')) + QString(40, QLatin1Char('b')) + QString(15, QLatin1Char('c'));
    const QString a45 = QString(40, QLatin1Char('x')) + QStringLiteral("yyyyy");
    // Points the table fixes: a <br> takes precedence over pipes, a separator at the end adds no
    // empty line, and an empty field gives no line at all. A keyword follows its colon directly
    // unless it is cut, which puts a blank there. Texts over 40 characters leave their label alone
    // on a line and continue in pieces indented by three blanks.
    const QList<SheetCase> cases = {
        {"short keyword without blank", {"B3", "", "", "", ""}, {"Stichwort:B3"}},
        {"keyword of 30", {QString(30, QLatin1Char('k')), "", "", "", ""}, {"Stichwort:" + QString(30, QLatin1Char('k'))}},
        {"long keyword cut at 30", {k35, "", "", "", ""}, {"Stichwort: " + k35.left(30)}},
        {"level-1 tone call", {"Tonruf", "", "", "", ""}, {"Stichwort:Tonruf"}},
        {"message at <br>", {"", "Brand<br>Keller<br>", "", "", ""}, {"Nachricht:", "Brand", "Keller"}},
        {"<br> before pipe", {"", "a | b<br>c", "", "", ""}, {"Nachricht:", "a | b", "c"}},
        {"message at pipes", {"", "Brand | Keller | ", "", "", ""}, {"Nachricht:", "Brand", "Keller"}},
        {"message at hashes", {"", "Brand # Keller", "", "", ""}, {"Nachricht:", "Brand", "Keller"}},
        {"message separator not split", {"", "Brand - Keller", "", "", ""}, {"Nachricht: Brand - Keller"}},
        {"long message in pieces of 40",
         {"", m95, "", "", ""},
         {"Nachricht: ", "   " + QString(40, QLatin1Char('a')), "   " + QString(40, QLatin1Char('b')),
          "   " + QString(15, QLatin1Char('c'))}},
        {"message of 40 on one line", {"", QString(40, QLatin1Char('m')), "", "", ""}, {"Nachricht: " + QString(40, QLatin1Char('m'))}},
        {"all fields",
         {"F3", "Rauch", "Hauptstr. 1", "Zug 1,Zug 2", "LF 20"},
         {"Stichwort:F3", "Nachricht: Rauch", "Adresse: Hauptstr. 1", "Gruppen: Zug 1,Zug 2", "Fahrzeuge: LF 20"}},
        {"long address, groups, vehicles",
         {"", "", a45, a45, a45},
         {"Adresse: ", "   " + a45.left(40), "   yyyyy", "Gruppen: ", "   " + a45.left(40), "   yyyyy", "Fahrzeuge: ",
          "   " + a45.left(40), "   yyyyy"}},
        {"nothing", {"", "", "", "", ""}, {}},
    };
    for (const SheetCase& c : cases) {
        // The constructor alone builds the lines, so neither the scheduler nor the fixture is
        // needed here.
        const AlarmPrinter sheet(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4]);
        EXPECT_EQ(sheet.message, c.lines) << c.name;
    }
}

TEST(SheetPage, OnePageWhateverItHolds)
{
    // 120 pieces plus the keyword line and the message label are 122 lines. To fit the 842 points
    // of an A4 page they would have to stand less than 7 points apart.
    QStringList pieces;
    for (int i = 0; i < 120; ++i)
        pieces << QStringLiteral("Zeile %1").arg(i);
    const AlarmPrinter sheet(QStringLiteral("B3"), pieces.join(QStringLiteral("<br>")), {}, {}, {});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sheet.pdf"));
    {
        // The file is closed at the end of this scope, so its content is on disk before the PDF
        // tools open it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sheet.sheetPdf(QPageSize(QPageSize::A4)));
    }
    EXPECT_EQ(CupsServer::pdfPages(file), 1); // lines that do not fit are lost
    const QString text = CupsServer::pdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Zeile 0")));
    EXPECT_FALSE(text.contains(QStringLiteral("Zeile 119")));

    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    // Asks for a page beyond the single one and expects a refusal; the small image merely provides
    // something to paint on.
    EXPECT_FALSE(sheet.printPage(painter, 1));
}

// Word boxes of a PDF (pdftotext -bbox), in reading order.
struct Word {
    QString text;
    // Left and top edge of the word's box in points, measured from the top left corner of the
    // page.
    double xMin, yMin;
};
QList<Word> words(const QString& pdf)
{
    // Captures xMin, yMin and the text, in that order, and depends on the attributes standing in
    // exactly this sequence.
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<Word> list;
    for (auto it = word.globalMatch(CupsServer::pdfWordBoxes(pdf)); it.hasNext();) {
        const auto m = it.next();
        list.append({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return list;
}

TEST(SheetPage, LinesStandTheFontsAscentApart)
{
    // This test does not use the fixture, so it sets the size itself; it has to match the 18
    // points of the font measured below.
    AlarmPrinter::fontSize.set(18);
    const AlarmPrinter sheet(QStringLiteral("B3"), QStringLiteral("Brand<br>Keller"), {}, {}, {});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sheet.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sheet.sheetPdf(QPageSize(QPageSize::A4)));
    }
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter device(&sink);
    // At 72 units per inch one unit is one point, so the metrics can be compared with the word
    // boxes without conversion.
    device.setResolution(72);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSize(18);
    const QFontMetrics metrics(font, &device);

    QMap<QString, Word> at;
    // A word occurring twice keeps its last position; the words looked up below stand on this
    // sheet once.
    for (const Word& w : words(file))
        at.insert(w.text, w);
    // Must come before the lookups: operator[] on a missing key would insert an empty word at 0,0
    // and report a wrong distance instead of a missing word.
    ASSERT_TRUE(at.contains("ALARMDEPESCHE") && at.contains("Stichwort:B3") && at.contains("Brand") && at.contains("Keller"));
    // An inch of margin; the title at x 10, the lines at x 5 of the printable area.
    EXPECT_NEAR(at["ALARMDEPESCHE"].xMin, 72 + 10, 1.5);
    EXPECT_NEAR(at["Brand"].xMin, 72 + 5, 1.5);
    // Lines one ascent apart (not the full height), the first one 2 descents plus an ascent
    // below the title's baseline.
    EXPECT_NEAR(at["Keller"].yMin - at["Brand"].yMin, metrics.ascent(), 0.5);
    EXPECT_NEAR(at["Brand"].yMin - at["Nachricht:"].yMin, metrics.ascent(), 0.5);
    // Compares box tops where the rule speaks of baselines. The two distances agree as long as
    // title and lines share font and size.
    EXPECT_NEAR(at["Stichwort:B3"].yMin - at["ALARMDEPESCHE"].yMin, 2 * metrics.descent() + metrics.ascent(), 0.5);
}

// ---- printing ----

TEST_F(PrintingTest, SheetFromTheSendersHookComesOutWithItsTexts)
{
    // Puts the printing functions into the hooks; the sheet is then printed through the hook, not
    // by calling the printer class directly.
    AlarmPrinter::installHooks();
    auto print = UiHooks::printSheet.get();
    ASSERT_TRUE(print);
    print(QStringLiteral("B3"), QStringLiteral("Brand<br>Keller<br>"), QStringLiteral("Hauptstr. 1"),
          QStringLiteral("Zug 1"), QStringLiteral("LF 20,DLK"));
    const auto jobs = newJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].queue, cups->queue(1));
    EXPECT_EQ(sheets(jobs[0]), 1);
    const QString text = CupsServer::pdfText(cups->outputOf(jobs[0]));
    // Checks just the shape of the time and date, such as 14:05:09 03-02-2025, as the moment of
    // printing is not known here.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("ALARMDEPESCHE \\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4}"))))
        << text.toStdString();
    // Each text is searched from where the previous one was found, so the right texts in the wrong
    // order fail too.
    qsizetype at = 0;
    for (const char* line : {"Stichwort:B3", "Nachricht:", "Brand", "Keller", "Adresse: Hauptstr. 1", "Gruppen: Zug 1",
                             "Fahrzeuge: LF 20,DLK"}) {
        const qsizetype found = text.indexOf(QLatin1String(line), at);
        EXPECT_GE(found, at) << line << " missing or out of order in:\n" << text.toStdString();
        // A text not found gives -1. Keeping the old position lets the remaining texts still be
        // checked, whereas a negative start would count from the end.
        at = std::max(at, found);
    }
}

TEST_F(PrintingTest, CopiesAsSet)
{
    // Pairs of setting and expected sheets; a setting of 0 still prints one sheet.
    const QList<QPair<int, int>> cases = {{0, 1}, {1, 1}, {2, 2}, {4, 4}};
    for (const auto& [setting, want] : cases) {
        AlarmPrinter::kopien.set(setting);
        AlarmPrinter(QStringLiteral("Tonruf"), {}, {}, {}, {}).ausdrucken();
        const auto jobs = newJobs(1);
        ASSERT_EQ(jobs.size(), 1) << "kopien " << setting;
        EXPECT_EQ(sheets(jobs[0]), want) << "kopien " << setting << " copies " << jobs[0].copies;
    }
}

TEST_F(PrintingTest, UnknownPrinterPrintsOnTheDefaultOne)
{
    AlarmPrinter::printer.set(QStringLiteral("Buero-Drucker"));
    AlarmPrinter(QStringLiteral("THL"), QStringLiteral("Ölspur"), {}, {}, {}).ausdrucken();
    // Looked up right after the call, without waiting, so the message has to be logged before
    // ausdrucken returns.
    EXPECT_TRUE(log->has(Level::Severe,
                         QStringLiteral("Error: Kein Drucker 'Buero-Drucker' gefunden, benutze Standarddrucker.")));
    const auto jobs = newJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].queue, cups->queue(0));
    const QString text = CupsServer::pdfText(cups->outputOf(jobs[0]));
    EXPECT_TRUE(text.contains(QStringLiteral("Stichwort:THL"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Nachricht: Ölspur"))) << text.toStdString();
}

TEST_F(PrintingTest, PdfAttachmentPrintedOnTheNamedPrinterWithItsCopies)
{
    AlarmPrinter::kopien.set(3);
    // The document has one page, so the 3 copies set above must come out as 3 sheets.
    ASSERT_TRUE(PdfPrinter::print(pdfWithText(QStringLiteral("Alarmfax 4711 Hauptstr"))));
    const auto jobs = newJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].queue, cups->queue(1));
    EXPECT_EQ(sheets(jobs[0]), 3);
    EXPECT_TRUE(CupsServer::pdfText(cups->outputOf(jobs[0])).contains(QStringLiteral("Alarmfax 4711 Hauptstr")));
}

TEST_F(PrintingTest, AttachmentHookPrintsOnAThreadOfItsOwn)
{
    AlarmPrinter::installHooks();
    auto print = UiHooks::printAttachment.get();
    ASSERT_TRUE(print);
    print(pdfWithText(QStringLiteral("Anhang vom Hook")));
    // The hook may return before its thread has handed over the job; waiting for one job covers
    // that gap.
    const auto jobs = newJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(CupsServer::pdfText(cups->outputOf(jobs[0])).contains(QStringLiteral("Anhang vom Hook")));
}

// The road of a faxed alarm read over IMAP: the mail's parts, the attachment hook the program
// installs at start, and the job on the named printer.
TEST_F(PrintingTest, PdfAttachmentOfAMailComesOutOfThePrinter)
{
    AlarmPrinter::installHooks();
    AlarmPrinter::printPdf.set(true);
    // A multipart mail with a text part and a PDF part. The PDF is base64 encoded because its
    // binary bytes could not stand in the mail as they are.
    const QByteArray raw = "From: Leitstelle <lst@example.org>\r\nSubject: Einsatz\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                           "--m\r\nContent-Type: text/plain\r\n\r\nStichwort: B3\r\n"
                           "--m\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=\"fax.pdf\"\r\n\r\n"
                           + pdfWithText(QStringLiteral("Alarmfax Kellerbrand")).toBase64() + "\r\n--m--\r\n";
    Core::emailModell.set(EmailReceive::mDME_NACHRICHT);
    EmailReceive receiver;
    // Reading the text is also what sets off the printing of the attachment. The expected text has
    // no line end, as in MIME the line break before a boundary belongs to the boundary.
    EXPECT_EQ(receiver.getText(MailParsing::parse(raw).body), QStringLiteral("Stichwort: B3"));
    // Switched off before the job is awaited, so the decision to print must have been taken while
    // getText ran.
    AlarmPrinter::printPdf.set(false);
    const auto jobs = newJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].queue, cups->queue(1));
    EXPECT_TRUE(CupsServer::pdfText(cups->outputOf(jobs[0])).contains(QStringLiteral("Alarmfax Kellerbrand")));
}

TEST_F(PrintingTest, AttachmentThatIsNoPdfOrHasNoPrinterIsNotPrinted)
{
    const QByteArray pdf = pdfWithText(QStringLiteral("x"));
    // Data and the start of the expected log line. The third case is a valid PDF behind two
    // blanks, so the signature must stand at the very start; the last one shows that the bare
    // signature is not enough.
    const QList<QPair<QByteArray, QString>> refused = {
        {QByteArray(), QStringLiteral("Printer: Fehler beim PDF ausdrucken ")},
        {QByteArray("Einsatz: B3 Hauptstr. 1\r\n"), QStringLiteral("Printer: Fehler beim PDF ausdrucken ")},
        {QByteArray("  ") + pdf, QStringLiteral("Printer: Fehler beim PDF ausdrucken ")},
        {QByteArray("PK\x03\x04zipdata", 11), QStringLiteral("Printer: Fehler beim PDF ausdrucken ")},
        {QByteArray("%PDF"), QStringLiteral("Printer: Fehler beim PDF ausdrucken ")},
    };
    for (const auto& [data, line] : refused) {
        // The cases expect the same line, so without clearing, a line from an earlier round would
        // satisfy a later one.
        log->clear();
        EXPECT_FALSE(PdfPrinter::print(data)) << data.left(20).toStdString();
        EXPECT_TRUE(log->hasStart(Level::Severe, line)) << data.left(20).toStdString();
    }
    // No fall-back to the default printer for attachments.
    AlarmPrinter::printer.set(QStringLiteral("nicht-da"));
    // Uses the intact PDF, so that the unknown printer is the sole reason for the refusal.
    EXPECT_FALSE(PdfPrinter::print(pdf));
    EXPECT_TRUE(log->has(Level::Severe, QStringLiteral("Error: Kein Drucker 'nicht-da' gefunden.")));
    // Covers all calls of this test at once: no refused attachment may have left a job on either
    // queue.
    EXPECT_TRUE(newJobs().isEmpty());
}

TEST_F(PrintingTest, SheetsFromSeveralThreadsAllComeOut)
{
    std::vector<std::thread> threads;
    // The index is captured by value, since a thread may still run when the loop variable has
    // changed. The keywords F0 to F3 mark which thread a sheet came from.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([i] { AlarmPrinter(QStringLiteral("F%1").arg(i), {}, {}, {}, {}).ausdrucken(); });
    // After the joins all calls have returned, and a thread object must not be destroyed while it
    // is still joinable.
    for (auto& t : threads)
        t.join();
    const auto jobs = newJobs(4);
    ASSERT_EQ(jobs.size(), 4);
    QStringList keywords;
    for (const CupsJob& j : jobs) {
        const QString text = CupsServer::pdfText(cups->outputOf(j));
        for (int i = 0; i < 4; ++i)
            if (text.contains(QStringLiteral("Stichwort:F%1").arg(i)))
                keywords << QStringLiteral("F%1").arg(i);
    }
    // The order of the jobs depends on how the threads were scheduled. Sorted, a lost, doubled or
    // mixed-up sheet still shows as a difference.
    keywords.sort();
    EXPECT_EQ(keywords, QStringList({"F0", "F1", "F2", "F3"}));
}

TEST_F(PrintingTest, ConfirmedAlarmPrintsItsSheet)
{
    // Runs the whole way from a parsed alarm to paper: the alarm goes to a local service double,
    // and the sheet must come out of the print queue.
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    Core::devMode.set("www");
    Core::serviceDomain.set(service.domain());
    Core::serviceCaFile.set(service.caFile());
    Core::accessKey.set(QStringLiteral("Druck-K3y"));
    SentAlert::forgetEndpoint();
    Core::level.set(3);
    Core::transferMode.set(1);
    Core::alertCodes.clear();
    Core::adressCodes.clear();
    AlarmPrinter::installHooks();
    AlarmPrinter::print.set(true);

    AlertParser(true, QStringLiteral("B3"), QStringLiteral("Rauch aus Keller"), QStringLiteral("Hauptstr. 12"),
                QStringLiteral("Zug 1"), QStringLiteral("LF 20"), QString(), QString())
        .run();
    // These settings are global and the fixture does not reset them, so they are put back before
    // the assertions, which could leave the test early.
    AlarmPrinter::print.set(false);
    Core::level.set(0);
    // The request has to arrive as well; a printed sheet alone would not show that the alarm was
    // sent.
    ASSERT_TRUE(service.waitForRequests(1, 10000));
    const auto jobs = newJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    const QString text = CupsServer::pdfText(cups->outputOf(jobs[0]));
    for (const char* line : {"ALARMDEPESCHE", "Stichwort:B3", "Nachricht: Rauch aus Keller", "Adresse: Hauptstr. 12"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << " missing in:\n" << text.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept. The variable has to be set before the application
    // object is made, because that is when the platform plugin is loaded.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is held back so that the scheduler can be removed after the last test and before
    // the process ends.
    const int rc = RUN_ALL_TESTS();
    delete cups;
    return rc;
}
