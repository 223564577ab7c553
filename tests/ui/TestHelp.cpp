// The help buttons on a panel of their own: damaged and odd pages, links, the line separator,
// and failures of the browser hand-over on standard error. (The window's own buttons, every one
// of them, are tested in TestHelpWindow.)
#include "HelpKit.h"

#include "base/Core.h"
#include "help/Help.h"
#include "log/LogHandler.h"
#include "log/Logger.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

using namespace HelpKit;

// SetUp writes it back before each test, because the test of the web help failures replaces the
// host with bad ones.
const QString helpHost = QStringLiteral("hilfe.telvor.example");



// A station folder with the shipped help pages, as the program's working directory.
class Station {
public:
    // The station built last is the one the program reads its pages from, and nothing turns the
    // path back when that station goes. A test that builds a second one must therefore do its page
    // reads while the second one lives.
    Station()
    {
        EXPECT_TRUE(m_dir.isValid());
        HelpKit::copyPages(m_dir.path());
        Core::absolutePath.set(m_dir.path());
    }
    QString path() const { return m_dir.path(); }
    QString doku() const { return m_dir.path() + QStringLiteral("/doku"); }
    // Takes the bare page name as the help entries use it: "EMail-Betreff" becomes
    // doku/EMail-Betreff.html below the station folder.
    QString page(const QString& name) const { return doku() + QLatin1Char('/') + name + QStringLiteral(".html"); }
    // Replaces the whole page in the station's copy. The file is opened without text mode, so the
    // line ends reach the disk exactly as given, which the test of the line ends depends on. A
    // failed ASSERT leaves this method but not the test that called it.
    void writePage(const QString& name, const QByteArray& bytes) const
    {
        QFile f(page(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

private:
    // Deletes the folder with its pages when the station is destroyed.
    QTemporaryDir m_dir;
};

// Clicks the button and reads the message box it opens, then confirms the box. `inBox` runs
// while the box is open.
HelpKit::SeenBox clickAndRead(QPushButton* button, const std::function<void(QMessageBox*)>& inBox = {})
{
    HelpKit::SeenBox seen;
    // The box runs its event loop inside the click, so the click below does not return until the
    // box is closed. The timer fires within that loop and is what reads and closes the box; code
    // placed after the click would come too late.
    QTimer poll;
    poll.setInterval(5);
    QElapsedTimer since;
    since.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The button hands out no pointer to its box, so the box is looked for among the top-level
        // windows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            // Stopped before the box is read, because inBox may send clicks and keys that process
            // events. A further tick would then find the same box and handle it a second time.
            poll.stop();
            seen = HelpKit::read(box);
            if (inBox)
                inBox(box);
            // The first button stands for OK. value(0) gives null for a box without buttons, which
            // is then closed by done(0) below.
            if (QAbstractButton* ok = box->buttons().value(0))
                QTest::mouseClick(ok, Qt::LeftButton);
            if (box->isVisible())
                box->done(0); // never leave the test waiting on a box
            return;
        }
        // Ends the search after 5 seconds without a visible box. This stops the polling but does
        // not end the click itself.
        if (since.elapsed() > 5000)
            poll.stop();
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton);
    // When the click opens no box it returns at once, often before the first tick, and `seen` is
    // handed back untouched. The tests of the failures read that as "nothing was shown".
    poll.stop();
    return seen;
}

// Runs fn with standard error led into a file; returns what was written there.
QByteArray captureStderr(const std::function<void()>& fn)
{
    // Text still buffered from before would otherwise be written after the switch and turn up in
    // the file as if fn had printed it.
    std::fflush(stderr);
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    // Keeps the real standard error under a second descriptor, so that it can be put back once fn
    // has run. The switch is made on descriptor 2 itself and so also catches output that does not
    // go through stdio.
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    fn();
    // Pushes what fn left in the buffer into the file while descriptor 2 still leads there.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The writes moved the shared file position to the end, so reading has to start again from the
    // beginning.
    file.seek(0);
    return file.readAll();
}

class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::lineSeparator.set(QStringLiteral("\n"));
        Core::helpHost.set(helpHost);
        capture = std::make_shared<LogCapture>();
        Core::logger()->addHandler(capture);
        // With these handlers an opened address lands in browser.opened instead of starting a real
        // browser. The file scheme is included so that a link to a local program would be noticed
        // too.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    }
    void TearDown() override
    {
        // The handlers are registered for the whole process, while the browser object ends with
        // this fixture. Left in place, they would outlast the object they call.
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        Core::logger()->removeHandler(capture);
    }

    // Takes the records out of the capture and returns the warnings among them; records of other
    // levels are dropped. A call whose result is ignored therefore clears the log, and a second
    // call returns just what came in between.
    std::vector<QString> warnings()
    {
        std::vector<QString> out;
        for (const LogRecord& r : capture->take())
            if (r.level == Level::Warning)
                out.push_back(r.message);
        return out;
    }

    // The row's help button shown in a panel, as the tabs place it.
    QPushButton* shown(QPushButton* b)
    {
        // Null is passed on, so the caller's ASSERT_NE reports the missing button instead of a
        // crash here.
        if (!b)
            return nullptr;
        // From here on the panel owns the button and deletes it, so callers keep a plain pointer.
        b->setParent(&panel);
        b->show();
        return b;
    }

    // The members are built before SetUp runs, so the page path already leads to this station by
    // then. They are destroyed in reverse order: the panel and its buttons go first, while browser
    // and station still exist.
    Station station;
    Browser browser;
    std::shared_ptr<LogCapture> capture;
    QWidget panel;
};

TEST_F(HelpTest, RowsWithoutHelpGetNoButton)
{
    // Tab and heading both have to match to the character. "Access Key" fails for lack of its
    // colon, while "Druckername:" fails because the print tab's heading has none.
    const std::vector<std::pair<QString, QString>> rows = {
        {tabPort, "Adressensuchsystem:"}, // the only settings row the help leaves out
        {tabMain, "Access Key"},          // headings are matched exactly
        {QStringLiteral("Haupteinstellungen"), "Access Key:"},
        {tabPrint, "Druckername:"},
        {QStringLiteral(" Informationen "), "Access Key:"},
    };
    for (const auto& [tab, row] : rows) {
        // No panel takes this button over, so the pointer must delete it, should one be returned
        // against expectation.
        std::unique_ptr<QPushButton> b(Help::button(tab, row));
        EXPECT_EQ(b.get(), nullptr) << (tab + QLatin1Char('|') + row).toStdString();
    }
    // Only the serial port's row has a web button beside its control.
    for (const Help::Entry& e : Help::entries()) {
        std::unique_ptr<QPushButton> b(Help::webButton(e.tab, e.row));
        const bool serialPort = e.tab == tabPort && e.row == QStringLiteral("Serieller Port:");
        EXPECT_EQ(b != nullptr, serialPort) << (e.tab + QLatin1Char('|') + e.row).toStdString();
    }
    // Equal to the number of cases in the table of TestHelpWindow, so a new help entry needs a new
    // case there as well.
    EXPECT_EQ(Help::entries().size(), 38);
}

TEST_F(HelpTest, SerialPortTextJoinsItsSentencesWithTheLineSeparatorAtEachPress)
{
    QPushButton* b = shown(Help::button(tabPort, QStringLiteral("Serieller Port:")));
    ASSERT_NE(b, nullptr);
    // One button is pressed under both separators. A text put together when the button was made
    // would still hold the old separator at the second press.
    for (const QString& sep : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
        Core::lineSeparator.set(sep);
        const HelpKit::SeenBox seen = clickAndRead(b);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_TRUE(seen.text.contains(QStringLiteral("zu bekommen.") + sep + QStringLiteral(" Sollte das Programm")))
            << seen.text.toStdString();
    }
}

TEST_F(HelpTest, MissingOrUnreadablePageWarnsWithItsNameAndShowsAnEmptyBox)
{
    // A way of spoiling the page file. It is applied to a station made for that round, so the two
    // kinds of damage do not mix.
    struct Damage {
        const char* name;
        std::function<void(const Station&)> apply;
    };
    const std::vector<Damage> damages = {
        {"missing", [](const Station& s) { ASSERT_TRUE(QFile::remove(s.page(QStringLiteral("EMail-Betreff")))); }},
        {"a folder",
         [](const Station& s) {
             // A folder with the page's name exists but cannot be read as a file. The result of
             // the removal needs no check of its own, since mkpath fails if the file is still
             // there.
             QFile::remove(s.page(QStringLiteral("EMail-Betreff")));
             ASSERT_TRUE(QDir().mkpath(s.page(QStringLiteral("EMail-Betreff"))));
         }},
    };
    for (const Damage& d : damages) {
        // Building this station redirects the page path from the fixture's station to the damaged
        // copy.
        Station damaged;
        d.apply(damaged);
        // Drops what was logged so far, so that exactly one warning can be demanded for this
        // press.
        warnings();
        QPushButton* b = shown(Help::button(tabMail, QStringLiteral("E-Mail Betreff:")));
        ASSERT_NE(b, nullptr);
        const HelpKit::SeenBox seen = clickAndRead(b);
        ASSERT_TRUE(seen.shown) << d.name;
        EXPECT_EQ(seen.title, QStringLiteral("Hilfe: E-Mail Betreff")) << d.name;
        // An unreadable page still opens its box, with the right title and an empty text. The
        // failure is told in the log alone.
        EXPECT_EQ(seen.text, QString()) << d.name;
        HelpKit::expectHelpBox(seen, d.name);
        const std::vector<QString> lines = warnings();
        ASSERT_EQ(lines.size(), 1u) << d.name;
        const QString prefix = QStringLiteral("Konnte HTML Datei EMail-Betreff nicht öffnen! ");
        EXPECT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
        EXPECT_GT(lines[0].size(), prefix.size()) << "the failure's text follows: " << lines[0].toStdString();
        // The warning names the page but must not give away where the station lies, neither by its
        // folder nor by the doku part of the path.
        EXPECT_FALSE(lines[0].contains(damaged.path())) << lines[0].toStdString();
        EXPECT_FALSE(lines[0].contains(QStringLiteral("doku"))) << lines[0].toStdString();
    }
}

TEST_F(HelpTest, PageLinesJoinWithoutSeparatorsInTheBox)
{
    // The same page written in one line and in many, with each kind of line end.
    const QByteArray oneLine =
        "<html><body><p>Betreff mu\xc3\x9f \"Alarm\" enthalten.</p><p>Beispiel</p></body></html>";
    // The pages differ from the one-line form just in their line ends, which must vanish without a
    // blank taking their place. In the CR page one break falls between two words; a blank stands
    // before it there, so "Alarm" and "enthalten" remain apart.
    const std::vector<std::pair<const char*, QByteArray>> files = {
        {"one line", oneLine},
        {"LF lines",
         "<html>\n<body>\n<p>Betreff mu\xc3\x9f \"Alarm\" enthalten.</p>\n<p>Beispiel</p>\n</body>\n</html>\n"},
        {"CRLF lines", "<html>\r\n<body>\r\n<p>Betreff mu\xc3\x9f \"Alarm\" enthalten.</p>\r\n<p>Beispiel</p>\r\n"
                       "</body>\r\n</html>\r\n"},
        {"CR lines", "<html>\r<body>\r<p>Betreff mu\xc3\x9f \"Alarm\" \renthalten.</p><p>Beispiel</p></body></html>"},
        {"empty lines",
         "\n<html><body><p>Betreff mu\xc3\x9f \"Alarm\" enthalten.</p>\n\n\n<p>Beispiel</p></body></html>"},
    };
    QPushButton* b = shown(Help::button(tabMail, QStringLiteral("E-Mail Betreff:")));
    ASSERT_NE(b, nullptr);
    const QString expected = QString::fromUtf8(oneLine);
    for (const auto& [name, bytes] : files) {
        // The button was made before this page was written, so the right text can appear only if
        // the file is read at each press.
        station.writePage(QStringLiteral("EMail-Betreff"), bytes);
        const HelpKit::SeenBox seen = clickAndRead(b);
        ASSERT_TRUE(seen.shown) << name;
        EXPECT_EQ(seen.text, expected) << name;
        EXPECT_EQ(seen.format, Qt::RichText) << name;
    }
    EXPECT_TRUE(warnings().empty());
}

TEST_F(HelpTest, PageWithoutHtmlStartIsPlainText)
{
    // Just a text that begins with "<html>" in small letters counts as HTML. One blank before the
    // tag or capital letters make it plain text, and the tags are then shown as written.
    const std::vector<std::pair<QByteArray, Qt::TextFormat>> pages = {
        {"Nur <b>Text</b>", Qt::PlainText},
        {" <html><b>Text</b>", Qt::PlainText}, // a blank before the tag
        {"<HTML><b>Text</b>", Qt::PlainText},
        {"<html><b>Text</b>", Qt::RichText},
    };
    QPushButton* b = shown(Help::button(tabMain, QStringLiteral("Adressenersatz:")));
    ASSERT_NE(b, nullptr);
    for (const auto& [bytes, format] : pages) {
        station.writePage(QStringLiteral("Haupt-Adressenersatz"), bytes);
        // Starts with a format that no case expects, so a label that is not found fails the
        // comparison below.
        Qt::TextFormat shownAs = Qt::AutoText;
        const HelpKit::SeenBox seen = clickAndRead(b, [&](QMessageBox* box) {
            // Qt gives the text label of a message box this object name. The label is asked
            // directly, because what counts is how the text is drawn.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                shownAs = label->textFormat();
        });
        ASSERT_TRUE(seen.shown) << bytes.constData();
        EXPECT_EQ(seen.text, QString::fromLatin1(bytes)) << bytes.constData();
        EXPECT_EQ(shownAs, format) << bytes.constData();
    }
}

// Clicks a grid of points over the whole widget; returns the number of clicks.
int clickEverywhere(QWidget* w)
{
    // The rows lie 5 pixels apart, so no line of text slips between them, and the columns 25
    // pixels apart. A label of 600 x 200 gets 24 columns and 40 rows, which is 960 clicks. A
    // widget no more than 2 pixels wide or high gets none, so callers check that the count is
    // above 0.
    int n = 0;
    for (int y = 2; y < w->height(); y += 5)
        for (int x = 2; x < w->width(); x += 25, ++n)
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(x, y));
    return n;
}

TEST_F(HelpTest, LinksInAPageOpenNothing)
{
    // Links fill the box's text, so clicks over the text land on them.
    const QByteArray link = "<html><a href='https://evil.example/x'>" + QByteArray(40, 'X')
        + "</a> <a href='file:///bin/sh'>" + QByteArray(40, 'Y') + "</a>";
    station.writePage(QStringLiteral("Haupt-Adressenersatz"), link);
    QPushButton* b = shown(Help::button(tabMain, QStringLiteral("Adressenersatz:")));
    ASSERT_NE(b, nullptr);
    // Shows that the code in the box really ran and clicked. The ASSERT in the lambda leaves only
    // the lambda; this flag then stays false and fails the test afterwards.
    bool clicked = false;
    const HelpKit::SeenBox seen = clickAndRead(b, [&](QMessageBox* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        clicked = clickEverywhere(label) > 0;
        // A link can also be reached from the keyboard: Tab moves to it and Return opens it.
        label->setFocus();
        QTest::keyClick(label, Qt::Key_Tab);
        QTest::keyClick(label, Qt::Key_Return);
    });
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(browser.opened.isEmpty()) << browser.opened.join(QLatin1Char(' ')).toStdString();

    // The same page is tried in a label without a box. The label has no parent, so it is owned
    // here, and it is given a fixed size so that the grid of clicks covers a known area.
    std::unique_ptr<QLabel> label(Help::pageLabel(QStringLiteral("Haupt-Adressenersatz")));
    label->resize(600, 200);
    label->show();
    EXPECT_GT(clickEverywhere(label.get()), 0);
    EXPECT_TRUE(browser.opened.isEmpty()) << browser.opened.join(QLatin1Char(' ')).toStdString();
}

TEST_F(HelpTest, WebHelpFailuresPrintAStackTraceLineAndShowNothing)
{
    // `mentions` is the faulty part of the address, which must be readable in the printed failure.
    struct Failure {
        const char* name;
        std::function<void()> act;
        const char* mentions;
    };
    QPushButton* b = shown(Help::button(tabMail, QStringLiteral("Auswertungsart:")));
    ASSERT_NE(b, nullptr);
    const std::vector<Failure> failures = {
        {"help host with a blank",
         [&] {
             // The button already exists when the host is changed, so this also shows that the
             // host is read at the press.
             Core::helpHost.set(QStringLiteral("hilfe telvor.example"));
             const HelpKit::SeenBox seen = clickAndRead(b);
             EXPECT_FALSE(seen.shown);
         },
         "hilfe telvor.example"},
        {"help host with a path",
         [&] {
             Core::helpHost.set(QStringLiteral("evil.example/phish?"));
             const HelpKit::SeenBox seen = clickAndRead(b);
             EXPECT_FALSE(seen.shown);
         },
         "evil.example/phish?"},
        {"malformed URL", [] { Help::openWebpage(QStringLiteral("https://exa mple.org/x/l4Ex")); }, "exa mple.org"},
        {"no scheme", [] { Help::openWebpage(QStringLiteral("hilfe.telvor.example/x/l4Ex")); }, "hilfe.telvor.example"},
    };
    for (const Failure& f : failures) {
        browser.opened.clear();
        const QString err = QString::fromLocal8Bit(captureStderr(f.act));
        EXPECT_TRUE(browser.opened.isEmpty()) << f.name;
        const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Exactly two lines: the failure with its message, then one indented line naming the
        // place. Splitting without empty parts drops the piece after the last line end.
        ASSERT_EQ(lines.size(), 2) << f.name << ": " << err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("Help.BrowseFailure: "))) << err.toStdString();
        EXPECT_TRUE(lines[1].startsWith(QLatin1String("\tat Help::openWebpage("))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(f.mentions))) << err.toStdString();
    }
    // These failures go to standard error and must leave no warning in the program's log.
    EXPECT_TRUE(warnings().empty());
}

TEST_F(HelpTest, ShippedPagesAreHtmlInAnyCharacterSet)
{
    // The page of the information tab belongs to no help button and is missing from the entries,
    // so it is added by hand. With the 10 page entries that makes the 11 expected below.
    QStringList names{QStringLiteral("Informationen")};
    for (const Help::Entry& e : Help::entries())
        if (e.kind == Help::Kind::Page)
            names << e.text;
    ASSERT_EQ(names.size(), 11);
    for (const QString& name : names) {
        QFile f(station.page(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("<html>")) << name.toStdString();
        // Umlauts as entities: the page reads the same in every platform character set.
        for (char c : bytes)
            ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << name.toStdString();
        // The pages may not refer to images or other outside content.
        EXPECT_FALSE(bytes.contains("src=")) << name.toStdString();
        // The lines are joined without a separator: a line break between two words would glue them.
        const QList<QByteArray> lines = bytes.split('\n');
        // Compares each line with its successor; the last has none and is left out. Lines that are
        // empty on either side of the break glue no words together and are skipped.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QByteArray here = lines[i].trimmed(), next = lines[i + 1].trimmed();
            if (here.isEmpty() || next.isEmpty())
                continue;
            // "rotes" followed by "Auto" on the next line would be shown as "rotesAuto". A break
            // is harmless after a trailing blank or between two tags.
            EXPECT_TRUE(lines[i].endsWith(' ') || (here.endsWith('>') && next.startsWith('<')))
                << name.toStdString() << " line " << i + 1 << " runs into the next: " << lines[i].constData();
        }
        // Reads the page the way the program does. The minimum length rules out an empty result
        // from a page that was not found.
        EXPECT_GT(Help::returnHTML(name).size(), 300) << name.toStdString();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Lets the tests run without a display, while a platform chosen in the environment still wins.
    // It has to be set before QApplication is created, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "moc_HelpKit.cpp"
