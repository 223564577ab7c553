// The program as a station runs it, printing on a real CUPS scheduler with a cups-pdf queue:
// a command-line alarm without a display, confirmed by the HTTPS double, comes out as a
// dispatch sheet that pdftotext reads back.
#include "core/StationKit.h"
#include "support/Cups.h"
#include "support/ServiceDouble.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <chrono>
#include <thread>

using StationKit::RunResult;
using StationKit::Station;

namespace {

const QString kKey = QStringLiteral("Druck-Pr0zess-K3y");

// The scheduler and the double are costly to start, so one of each serves the whole suite. Tests
// stay apart by what SetUp notes: it empties the request list and remembers the newest job id.
class PrintingProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cups = new CupsServer;
        // A failed start is only recorded here, so the double is still tried. SetUp's assertions
        // then decide for each test whether it may go on.
        if (!cups->start({QStringLiteral("p")}))
            ADD_FAILURE() << "cupsd: " << cups->errorString().toStdString();
        service = new ServiceDouble;
        if (!service->start())
            ADD_FAILURE() << "double: " << service->errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete service;
        service = nullptr;
        delete cups; // CUPS_SERVER stays set, pointing at nothing
        cups = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(cups->queue(0).isEmpty());
        ASSERT_TRUE(service->isRunning());
        // The scheduler must be idle before the list is read, or a job of an earlier test could
        // still be moving in it.
        ASSERT_TRUE(cups->waitUntilIdle(20000));
        const auto jobs = cups->jobs();
        // The last entry is taken as the newest job, which needs a list in ascending id order.
        // With no jobs yet the mark is 0, and CUPS ids start at 1, so each later job counts as
        // new.
        lastJob = jobs.isEmpty() ? 0 : jobs.last().id;
        ASSERT_TRUE(service->clearRequests());
    }

    // The jobs since SetUp, once the scheduler is done with them. Waits for `atLeast` only.
    QList<CupsJob> newJobs(int atLeast)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        QList<CupsJob> fresh;
        // The body runs at least once: newJobs(0) returns after a single look at an idle
        // scheduler, while newJobs(1) looks again every 100 ms.
        do {
            EXPECT_TRUE(cups->waitUntilIdle(20000));
            fresh.clear();
            for (const CupsJob& j : cups->jobs())
                if (j.id > lastJob)
                    fresh << j;
            if (fresh.size() >= atLeast)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        // After the deadline the list may be shorter than asked for, so the caller has to check
        // its size.
        return fresh;
    }

    static inline CupsServer* cups = nullptr;
    static inline ServiceDouble* service = nullptr;
    int lastJob = 0;
};

TEST_F(PrintingProcess, CommandLineAlarmPrintsItsSheetWithoutADisplay)
{
    Station st;
    st.prepare(*service, 3, kKey,
               {{QStringLiteral("drucken"), QStringLiteral("true")},
                {QStringLiteral("druckername"), cups->queue(0)},
                {QStringLiteral("druckerkopien"), QStringLiteral("2")}});
    ASSERT_TRUE(service->clearRequests());

    const RunResult r = st.run({"B3", "Rauch aus Keller<br>Person vermisst", "Hauptstr. 12", "Zug 1", "LF 20"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(service->requests().size(), 1);

    const auto jobs = newJobs(1);
    // Two copies are a property of one job, so the list must hold one entry with copies 2, not two
    // entries.
    ASSERT_EQ(jobs.size(), 1) << st.log().toStdString();
    EXPECT_EQ(jobs[0].queue, cups->queue(0));
    EXPECT_EQ(jobs[0].copies, 2);
    const QString text = CupsServer::pdfText(cups->outputOf(jobs[0]));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("ALARMDEPESCHE \\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4}"))))
        << text.toStdString();
    qsizetype at = 0;
    for (const char* line : {"Stichwort:B3", "Nachricht:", "Rauch aus Keller", "Person vermisst",
                             "Adresse: Hauptstr. 12", "Gruppen: Zug 1", "Fahrzeuge: LF 20"}) {
        // Each search starts where the last hit began, so order counts. With a hit at 40, a
        // missing next line gives -1, which fails against 40; std::max then keeps 40 for the
        // remaining lines.
        const qsizetype found = text.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, at) << line << " missing or out of order in:\n" << text.toStdString();
        at = std::max(at, found);
    }
    EXPECT_FALSE(st.log().contains(QStringLiteral("Printing error"))) << st.log().toStdString();
}

TEST_F(PrintingProcess, PrintingOffPrintsNothing)
{
    Station st;
    st.prepare(*service, 3, kKey,
               {{QStringLiteral("drucken"), QStringLiteral("false")}, {QStringLiteral("druckername"), cups->queue(0)}});
    ASSERT_TRUE(service->clearRequests());
    const RunResult r = st.run({"B3", "nicht drucken"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    // The alarm itself still goes out, which shows that only the printing was left out and not the
    // whole run.
    EXPECT_EQ(service->requests().size(), 1);
    EXPECT_TRUE(newJobs(0).isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
