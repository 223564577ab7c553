// The printer and information tabs driven as the user drives them: the rows, the two printing
// switches, the spinners, the printer choice without printers and the update check against the
// HTTPS double.
#include "TabsKit.h"

#include "tabs/InfoTab.h"
#include "tabs/PrinterTab.h"

#include "printing/PrinterCatalog.h"
#include "support/ServiceDouble.h"

#include <QPushButton>

using namespace TabsKit;
using Printer = AlarmPrinterSettings;

namespace {

// The printers a test offers; `later` replaces them after the first listing.
class TestCatalog : public PrinterCatalog {
public:
    // Without `later` the list stays the same on each call. With it, the first call answers
    // `names` and the calls after it answer `later`.
    explicit TestCatalog(QStringList names, std::optional<QStringList> later = std::nullopt)
        : m_names(std::move(names)), m_later(std::move(later)) {}
    // Takes its copy before the swap: with names {A} and later {A, B} the first call returns {A},
    // the second {A, B}. The method is const by the interface, so the list and the mutex are
    // mutable.
    QStringList printerNames() const override
    {
        // Reading and replacing happen under one lock, so when two threads ask at once only one of
        // them gets the first list.
        std::lock_guard lock(m_mutex);
        const QStringList now = m_names;
        if (m_later)
            m_names = *m_later;
        return now;
    }
    QString defaultPrinter() const override { return {}; }

private:
    mutable std::mutex m_mutex;
    mutable QStringList m_names;
    std::optional<QStringList> m_later;
};

class PrinterTabTest : public TabTest {
public:
    // The printer settings are static and outlive a test, so each test starts from these five
    // values, set after the base class has prepared its own state.
    void SetUp() override
    {
        TabTest::SetUp();
        Printer::print.set(false);
        Printer::printPdf.set(true);
        Printer::printer.set(QStringLiteral("Druckername"));
        Printer::fontSize.set(18);
        Printer::kopien.set(1);
    }
    void TearDown() override
    {
        // Keeps a catalogue that one test installed from answering in the next.
        PrinterCatalog::install(nullptr);
        TabTest::TearDown();
    }
};

TEST_F(PrinterTabTest, RowsAndHandlers)
{
    Printer::fontSize.set(70); // outside the spinner: the window still opens
    show(PrinterTab::build());
    // The captions name what a click will do, not the present state: printing is off, so the
    // button offers to activate it, and PDF printing is on, so it offers the opposite.
    EXPECT_EQ(s(button("drucken")->text()), "Aktivieren");
    EXPECT_EQ(s(button("pdfDrucken")->text()), "Deaktivieren");
    EXPECT_EQ(s(button("druckername")->text()), "Druckername");
    // The 70 set above is shown as the spinner's maximum, 64.
    EXPECT_EQ(find<QSpinBox>("druckerfontsize")->value(), 64);
    EXPECT_EQ(find<QSpinBox>("druckerkopien")->value(), 1);
    // Neither the values set in memory nor building the tab may create the settings file. The
    // clicks below are what writes it.
    EXPECT_FALSE(QFile::exists(file()));
    screenshot(QStringLiteral("printer-tab"));

    // "Alarmmeldungen drucken" twice from off.
    click(button("drucken"));
    EXPECT_EQ(s(stored(QStringLiteral("drucken"))), "true");
    EXPECT_EQ(s(button("drucken")->text()), "Deaktivieren");
    click(button("drucken"));
    EXPECT_EQ(s(stored(QStringLiteral("drucken"))), "false");
    EXPECT_EQ(s(button("drucken")->text()), "Aktivieren");
    click(button("pdfDrucken"));
    EXPECT_EQ(s(stored(QStringLiteral("pdfDrucken"))), "false");
    // The setting in memory has to follow the stored text, not just the file.
    EXPECT_FALSE(Printer::printPdf.get());

    spinTo(find<QSpinBox>("druckerfontsize"), 20);
    EXPECT_EQ(s(stored(QStringLiteral("druckerfontsize"))), "20");
    spinTo(find<QSpinBox>("druckerkopien"), 3);
    EXPECT_EQ(s(stored(QStringLiteral("druckerkopien"))), "3");
    EXPECT_EQ(Printer::kopien.get(), 3);
    EXPECT_TRUE(capture->at(Level::Info).isEmpty()); // these handlers log nothing
}

TEST_F(PrinterTabTest, ChoiceWithoutPrintersShowsNoDialog)
{
    // Installed before the click, so the printers of the machine running the test do not decide
    // the result.
    PrinterCatalog::install(std::make_shared<TestCatalog>(QStringList{}));
    show(PrinterTab::build());
    click(button("druckername"));
    EXPECT_EQ(s(capture->at(Level::Info)), "Keine Drucker gefunden!");
    EXPECT_EQ(s(button("druckername")->text()), "Druckername");
    // Null is stricter than empty: the key must not have been written at all.
    EXPECT_TRUE(stored(QStringLiteral("druckername")).isNull());
}

TEST_F(PrinterTabTest, UpdateCheckAnswersOnItsOwnThread)
{
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << s(service.errorString());
    Core::serviceDomain.set(service.domain());
    Core::serviceCaFile.set(service.caFile());
    // The version last reported by the service is process-wide state, so it is cleared before the
    // check and again at the end.
    Core::servVersion.store(0);
    show(InfoTab::build());
    QAbstractButton* check = button("updateCheck");
    EXPECT_EQ(s(check->text()), "Nach Updates suchen");

    // The reply carries the program's own number, which counts as up to date; the second reply is
    // one higher and so counts as new.
    const QByteArray own = "{\"success\":true,\"data\":{\"version\":\"" + QByteArray::number(Core::version.get()) + "\"}}";
    ASSERT_TRUE(service.setReplies({ServiceReply::text(own)}));
    click(check);
    // The answer comes from another thread, so the test waits up to ten seconds for the log line.
    // Only then does an empty message list mean anything.
    ASSERT_TRUE(waitFor([] { return capture->at(Level::Info).contains(QStringLiteral("Tessaline ist auf dem aktuellem Stand.")); }, 10000));
    EXPECT_TRUE(messageBoxes().isEmpty());

    const QByteArray newer = "{\"success\":true,\"data\":{\"version\":\"" + QByteArray::number(Core::version.get() + 1) + "\"}}";
    ASSERT_TRUE(service.setReplies({ServiceReply::text(newer)}));
    click(check);
    ASSERT_TRUE(waitFor([this] { return !messageBoxes().isEmpty(); }, 10000));
    EXPECT_EQ(s(messageBoxes()), "Eine neue Version des Tessalines ist verfügbar!");
    EXPECT_EQ(service.requests().size(), 2);
    // Index 1 is the request of the second click. value() yields a default entry when the index is
    // out of range, so a missing request fails the comparison instead of ending the process.
    EXPECT_EQ(s(service.requests().value(1).path), "/api/version-tessaline");
    Core::servVersion.store(0);
}

} // namespace

int main(int argc, char** argv) { return TabsKit::runTests(argc, argv); }
