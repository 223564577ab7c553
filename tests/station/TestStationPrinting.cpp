// The station's program with its modules beside it, as a station runs it: one that does not
// print maps neither the print module nor CUPS, even with every source on and an alarm sent;
// one with printing on prints the dispatch sheet of an alarm on a cups-pdf queue.
#include "station/StationFaultKit.h"
#include "support/Cups.h"

#include <QRegularExpression>

namespace {

using StationFaultKit::RunningStation;

// The mappings of the process whose file name starts with `name`.
int mappings(qint64 pid, const QString& name)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        n += QString::fromLocal8Bit(line).section(QLatin1Char('/'), -1).startsWith(name);
    return n;
}

class StationPrinting : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cups = new CupsServer;
        if (!cups->start({QStringLiteral("w")}))
            ADD_FAILURE() << "cupsd: " << cups->errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete cups;
        cups = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(cups->queue(0).isEmpty()); }

    static inline CupsServer* cups = nullptr;
};

TEST_F(StationPrinting, WithoutPrintingNoCupsIsMapped)
{
    RunningStation s;
    ASSERT_TRUE(s.start(0, {{QStringLiteral("drucken"), QStringLiteral("false")},
                            {QStringLiteral("pdfDrucken"), QStringLiteral("false")},
                            {QStringLiteral("druckername"), cups->queue(0)}}));
    ASSERT_TRUE(StationFaultKit::dropFile(s.peers, QStringLiteral("a.eml"), QStringLiteral("OHNEDRUCK")));
    ASSERT_TRUE(StationFaultKit::eachPostedOnce(s.peers, {"OHNEDRUCK"}, 20000, 1000)) << s.st.log().toStdString();
    const qint64 pid = s.app->pid();
    // The window and mail modules are in (the sources run); printing is not.
    EXPECT_GT(mappings(pid, QStringLiteral("tessaline-window.so")), 0);
    EXPECT_GT(mappings(pid, QStringLiteral("tessaline-mail.so")), 0);
    for (const char* name : {"tessaline-print.so", "libcups.so", "libavahi-client.so"})
        EXPECT_EQ(mappings(pid, QString::fromLatin1(name)), 0) << name;
    EXPECT_TRUE(cups->jobs().isEmpty());
    s.expectHealthyAndStop();
}

TEST_F(StationPrinting, WithPrintingOnTheSheetIsPrinted)
{
    ASSERT_TRUE(cups->waitUntilIdle(20000));
    const int before = int(cups->jobs().size());
    RunningStation s;
    ASSERT_TRUE(s.start(0, {{QStringLiteral("drucken"), QStringLiteral("true")},
                            {QStringLiteral("druckername"), cups->queue(0)},
                            {QStringLiteral("druckerkopien"), QStringLiteral("2")}}));
    EXPECT_GT(mappings(s.app->pid(), QStringLiteral("libcups.so")), 0) << "printing on loads it with the window";
    ASSERT_TRUE(StationFaultKit::dropFile(s.peers, QStringLiteral("b.eml"), QStringLiteral("MITDRUCK")));
    ASSERT_TRUE(StationFaultKit::eachPostedOnce(s.peers, {"MITDRUCK"}, 20000, 0)) << s.st.log().toStdString();

    QList<CupsJob> jobs;
    StationRun::waitFor([&] {
        jobs = cups->jobs();
        return jobs.size() > before && cups->waitUntilIdle(20000);
    }, 20000);
    ASSERT_EQ(jobs.size(), before + 1) << s.st.log().toStdString();
    const CupsJob& job = jobs.last();
    EXPECT_EQ(job.queue, cups->queue(0));
    EXPECT_EQ(job.copies, 2);
    const QString text = CupsServer::pdfText(cups->outputOf(job));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("ALARMDEPESCHE \\d\\d:\\d\\d:\\d\\d")))) << text.toStdString();
    // The mail layout keeps the blanks around the keyword.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Stichwort:\\s*MITDRUCK\\s+Adresse:\\s*Weg 2"))))
        << text.toStdString();
    EXPECT_FALSE(s.st.log().contains(QStringLiteral("Printing error"))) << s.st.log().toStdString();
    s.expectHealthyAndStop();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
