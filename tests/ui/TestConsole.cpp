// The log console on its own view: what reaches file descriptors 1 and 2 shows in order, with
// the line-separator rules of the console, standard error in its colour, the newest lines only,
// and a flood that neither blocks the writers nor grows without bound.
#include "console/MessageConsole.h"

#include "base/Core.h"

#include "AppMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The tests write to descriptors 1 and 2 after a MessageConsole has taken them over, then poll the
// text view until the expected text is there. Output reaches the view only while the Qt event loop
// runs, so checks wait through waitFor, and a text that must not appear is checked after a fixed
// pause. The fixture nests its redirections: /dev/null goes under the console first, and the real
// streams return only after the console is gone. The last test stands outside the fixture because
// it needs a pipe as the original stream.
const QColor errorColour(0xC0, 0x00, 0x00);

// Tests the condition before the first wait, so one that already holds returns at once without
// running any events. Otherwise the event loop runs in slices of 5 ms, which lets the view receive
// its text; a plain sleep would starve it. Gives false once the timeout has passed.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Writes straight to the descriptor, past the stdio buffer, so the bytes go out in this call and
// no flush is needed.
void out(const char* text)
{
    (void)!::write(STDOUT_FILENO, text, strlen(text));
}
void err(const char* text)
{
    (void)!::write(STDERR_FILENO, text, strlen(text));
}

// A console over a fresh view with both streams redirected; the test process's own streams
// are /dev/null meanwhile, so what passes through does not flood the test's log.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Text still in the stdio buffers belongs to the test's log; left there, it would come out
        // later into the redirected streams.
        std::fflush(stdout);
        std::fflush(stderr);
        // The duplicates keep the real streams open while dup2 replaces descriptors 1 and 2, and
        // TearDown restores from them.
        m_savedOut = ::dup(STDOUT_FILENO);
        m_savedErr = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
        view = std::make_unique<QTextEdit>();
        console = std::make_unique<MessageConsole>(view.get());
        console->redirectOut();
        console->redirectErr(errorColour);
        console->setMessageLines(50);
    }
    // The console has to go before the real streams are restored. The other way round, its
    // destructor would lay /dev/null over them again.
    void TearDown() override
    {
        console.reset(); // puts /dev/null back
        ::dup2(m_savedOut, STDOUT_FILENO);
        ::dup2(m_savedErr, STDERR_FILENO);
        ::close(m_savedOut);
        ::close(m_savedErr);
    }
    QString text() const { return view->toPlainText(); }
    // Compares the whole text, so a separator written too early fails too: it would show as a
    // newline at the end.
    bool shows(const QString& expected, int timeoutMs = 5000)
    {
        return waitFor([&] { return text() == expected; }, timeoutMs);
    }
    // Looks at the first fragment of the block only; blocks count from 0. The block must hold
    // text, since an empty one has no fragment.
    QColor colourAt(int blockNumber) const
    {
        QTextBlock b = view->document()->findBlockByNumber(blockNumber);
        return b.begin().fragment().charFormat().foreground().color();
    }

    std::unique_ptr<QTextEdit> view;
    std::unique_ptr<MessageConsole> console;

private:
    int m_savedOut = -1;
    int m_savedErr = -1;
};

TEST_F(ConsoleTest, ALineSeparatorWaitsForTheNextMessage)
{
    EXPECT_TRUE(view->isReadOnly());
    out("Zeile\n");
    EXPECT_TRUE(shows(QStringLiteral("Zeile")));
    out("Zeile");
    out("\n");
    EXPECT_TRUE(shows(QStringLiteral("Zeile\nZeile")));
    // A separator alone writes nothing until the next message comes.
    out("\n");
    // Nothing should happen here, so there is no condition to poll, only a pause in which a wrong
    // newline could show up.
    QTest::qWait(100);
    EXPECT_EQ(text(), QStringLiteral("Zeile\nZeile"));
    // Two separators are pending by now, one from the second line and the lone one. Both come out
    // before this text, which gives the blank line in the expected result.
    out("weiter\n");
    EXPECT_TRUE(shows(QStringLiteral("Zeile\nZeile\n\nweiter")));
}

TEST_F(ConsoleTest, StandardErrorStartsOnANewLineInItsColour)
{
    out("normal\n");
    ASSERT_TRUE(shows(QStringLiteral("normal")));
    err("Fehler\n");
    ASSERT_TRUE(shows(QStringLiteral("normal\nFehler")));
    EXPECT_EQ(colourAt(1), errorColour);
    EXPECT_NE(colourAt(0), errorColour);
    // Multibyte text split across two writes still decodes.
    out("Stra\xc3");
    // The bytes C3 9F are one ß in UTF-8, cut in the middle by the two writes. The literal is
    // split because a hex escape takes in every hex digit that follows, and the e would count as
    // one.
    out("\x9f" "e\n");
    EXPECT_TRUE(shows(QStringLiteral("normal\nFehler\nStraße")));
}

TEST_F(ConsoleTest, KeepsTheNewestFiftyLines)
{
    for (int i = 1; i <= 60; ++i)
        out(("Zeile " + std::to_string(i) + "\n").c_str());
    ASSERT_TRUE(waitFor([&] { return text().endsWith(QStringLiteral("Zeile 60")); }));
    // Of 60 lines the last 50 stay, so the first one left is 60 - 50 + 1 = 11. The last separator
    // is still held back and adds no empty block to the count.
    ASSERT_TRUE(waitFor([&] { return view->document()->blockCount() == 50; }));
    EXPECT_TRUE(text().startsWith(QStringLiteral("Zeile 11\n"))) << text().left(40).toStdString();
}

TEST_F(ConsoleTest, ZeroLinesIsRefusedAndLeavesNoLimit)
{
    try {
        console->setMessageLines(0);
        FAIL() << "no refusal";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Maximum lines must be greater than 0");
    }
    // The limit of 50 from SetUp would cut these lines; 60 blocks show that the refused call has
    // removed it as well.
    for (int i = 1; i <= 60; ++i)
        out(("Zeile " + std::to_string(i) + "\n").c_str());
    ASSERT_TRUE(waitFor([&] { return text().endsWith(QStringLiteral("Zeile 60")); }));
    QTest::qWait(50);
    EXPECT_EQ(view->document()->blockCount(), 60);
}

TEST_F(ConsoleTest, CFileStreamsAndSeveralThreadsArriveWholeAndInOrder)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 5; ++i) {
                // Threads 0 and 1 share stdout. The stream is locked for the length of one
                // fprintf, so their lines may alternate but do not mix.
                std::fprintf(t == 2 ? stderr : stdout, "Thread %d Zeile %d\n", t, i);
                std::fflush(t == 2 ? stderr : stdout);
            }
        });
    }
    for (auto& w : writers)
        w.join();
    ASSERT_TRUE(waitFor([&] { return text().count(QStringLiteral("Zeile")) == 15; })) << text().toStdString();
    const QStringList lines = text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int t = 0; t < 3; ++t) {
        int last = -1;
        for (int n = 0; n < lines.size(); ++n) {
            if (!lines[n].startsWith(QStringLiteral("Thread %1").arg(t)))
                continue;
            EXPECT_EQ(lines[n], QStringLiteral("Thread %1 Zeile %2").arg(t).arg(last + 1));
            // Section 3 of "Thread 0 Zeile 2" is the "2", counting the words from 0.
            last = lines[n].section(QLatin1Char(' '), 3).toInt();
            if (t == 2) {
                // The index n serves as the block number too, which fits as long as the view has
                // no blank lines.
                EXPECT_EQ(colourAt(n), errorColour) << n;
            }
        }
        EXPECT_EQ(last, 4) << t;
    }
}

TEST_F(ConsoleTest, AFloodNeitherBlocksTheWriterNorGrowsTheQueue)
{
    // The GUI thread is busy (not running its loop) while 32 MB arrive: the writer must finish.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // 1023 characters and the newline make 1024 bytes, and 32 * 1024 such lines make the 32
        // MB.
        const std::string line(1023, 'x');
        for (int i = 0; i < 32 * 1024; ++i)
            out((line + "\n").c_str());
        out("Ende\n");
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleeps instead of using waitFor, because waitFor would run the event loop and drain the
    // queue.
    while (!done && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done.load()) << "the writer waited for the view";
    writer.join();
    // Dropped characters prove that the queue was cut. The newest text must still survive the cut,
    // which the wait for "Ende" checks.
    EXPECT_GT(console->droppedChars(), 0);
    ASSERT_TRUE(waitFor([&] { return text().endsWith(QStringLiteral("Ende")); }));
    ASSERT_TRUE(waitFor([&] { return view->document()->blockCount() <= 50; }));
}

TEST(Console, ThePassedOnBytesReachTheOriginalStream)
{
    // The original standard output is a pipe the test reads.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Output buffered earlier would otherwise land in the pipe and be read as part of the result.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    QByteArray seen;
    {
        // The inner scope ends the console before standard output is restored, the same order as
        // in the fixture.
        QTextEdit view;
        MessageConsole console(&view);
        console.redirectOut();
        std::printf("durchgereicht\n");
        std::fflush(stdout);
        ASSERT_TRUE(waitFor([&] { return view.toPlainText() == QStringLiteral("durchgereicht"); }));
        MessageConsole::release(); // not the installed one: a no-op
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    char buf[256];
    const ssize_t n = ::read(ends[0], buf, sizeof buf);
    ::close(ends[0]);
    ASSERT_GT(n, 0);
    seen = QByteArray(buf, int(n));
    // The pipe gets the newline with the text, while the view above still holds it back.
    EXPECT_EQ(seen, QByteArray("durchgereicht\n"));
}

} // namespace

// The tests write bare "\n", so the console's separator is set to match.
UI_TEST_MAIN(Core::lineSeparator.set(QStringLiteral("\n")))
