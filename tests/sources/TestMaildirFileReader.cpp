// The mail-folder watcher on a real folder: files written in place and moved in, a file still
// being written, links, entries that are no mail, the stop, the filters and layouts of the
// watcher's own evaluator, and one mail that reaches the HTTPS double.
#include "MailTestKit.h"

#include "alert/AlertParser.h"
#include "net/SentAlert.h"
#include "support/ServiceDouble.h"
#include "watch/MaildirFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace MailTestKit;

namespace {

const QString kNoAlarm =
    QStringLiteral("E-Mail empfangen, die keinen Alarm auslöste, da kein Suchwort gefunden wurde. Von: ");

// Builds a complete mail with a blank line between headers and body. An empty sender leaves the
// Sender header out altogether while From stays, though empty.
QByteArray mailFrom(const QByteArray& sender, const QByteArray& subject, const QByteArray& body)
{
    QByteArray m = "From: " + sender + "\r\n";
    if (!sender.isEmpty())
        m += "Sender: " + sender + "\r\n";
    return m + "Subject: " + subject + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

// What the watcher handed to the alarm evaluator.
struct Raised {
    bool structured = false;
    QString text; // pager text (DME layouts, subject)
    QString mType, mMsg, mAdress, mGruppe, mFhzg, mLat, mLong;
};

// An expected pager alarm: structured stays false and the seven fields stay empty.
Raised pager(const QString& text)
{
    Raised r;
    r.text = text;
    return r;
}

// Runs a real watcher thread beside the test thread. Tests put files into the folder, wait until
// they are deleted and then look at the collected alarms and the log.
class WatchTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        ASSERT_TRUE(folder.isValid() && outside.isValid());
        defaults();
    }
    // Kept apart from SetUp because the table test calls it before each case to undo the settings
    // of the case before.
    void defaults()
    {
        EmailReceive::useEinsatzSeparator.set(false);
        EmailReceive::allEmails.set(false);
        Core::cobraNull.set(false);
        Core::convertToUtm.set(false);
        Core::suchModus.set(1);
        Core::gruppeCodes.clear();
        Core::fahrzeugCodes.clear();
        Core::emailModell.set(EmailReceive::mILST1);
        EmailReceive::useAlertSender.set(false);
        EmailReceive::alertSender.set(QStringLiteral("leitstelle"));
        EmailReceive::useEinsatzTitle.set(false);
        EmailReceive::einsatzTitle.set(QStringLiteral("Einsatz"));
        setWords({{"Stichwort:", 1}, {"Ort:", 2}, {"Meldung:", 3}});
    }
    void TearDown() override
    {
        // The watcher is ended before the settings change and the base cleans up, since its thread
        // still uses the log and the alarm list.
        if (reader)
            reader->stop();
        // The reader is released here by hand: members are destroyed in reverse order, so the list
        // and the mutex its alarm starter uses would otherwise be gone before it.
        reader.reset();
        Core::level.set(0);
        MailTest::TearDown();
    }

    // Starts a watcher on the folder (`path` instead when given), collecting its alarms.
    void startWatching(const QString& path = QString(), bool collect = true)
    {
        // Replaces the watcher of an earlier call, so one test can start several in turn. A null
        // path means the fixture's own folder.
        reader = std::make_unique<MaildirFileReader>(path.isNull() ? folder.path() : path);
        // Without the collector the reader keeps its own starter, and the alarms really go out to
        // the service.
        if (collect)
            reader->setAlarmStarter([this](std::unique_ptr<AlertParser> a) {
                const Evaluation& f = a->fields();
                // The collector is called from the watcher's side while the test may be reading
                // the list.
                std::lock_guard lock(mutex);
                raised.push_back({f.email, f.cleanString, f.mType, f.mMsg, f.mAdress, f.mGruppe, f.mFhzg, f.mLat,
                                  f.mLong});
            });
        reader->start();
    }

    // Returns a copy made under the lock, so the test can go through it while the watcher keeps
    // adding.
    std::vector<Raised> alarms()
    {
        std::lock_guard lock(mutex);
        return raised;
    }

    QString inFolder(const QString& name) const { return folder.filePath(name); }

    // Alarms go to `service` (the test resets the access level in TearDown).
    void sendTo(const ServiceDouble& service)
    {
        Core::devMode.set("www");
        Core::serviceDomain.set(service.domain());
        Core::serviceCaFile.set(service.caFile());
        Core::accessKey.set(QStringLiteral("Ordner-K3y"));
        SentAlert::forgetEndpoint();
        Core::level.set(3);
        Core::transferMode.set(1);
        Core::standardType.set("Alarm!");
        Core::alertCodes.clear();
        Core::adressCodes.clear();
    }

    // The file is closed when f goes out of scope, and that close is what makes the mail ready for
    // the watcher. A failed ASSERT leaves just this helper; the test goes on and fails later at
    // its wait.
    void writeInPlace(const QString& name, const QByteArray& data)
    {
        QFile f(inFolder(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(data), data.size());
    }
    void moveIn(const QString& name, const QByteArray& data)
    {
        const QString tmp = outside.filePath(name);
        {
            // The inner block closes the file before the rename, so the complete content is on its
            // way before the name appears in the folder.
            QFile f(tmp);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(data), data.size());
        }
        // The plain system call is used because QFile::rename may fall back to copying, which
        // would write the file in place instead of moving it in.
        ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(inFolder(name)).constData()), 0);
    }

    // Waits until the watcher has finished the mail file `name`: it deletes it last.
    bool waitDone(const QString& name, int timeoutMs = 10000)
    {
        // Uses the steady clock, so a change of the system time neither shortens nor lengthens the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Looks at nothing but the name: a file that was never there counts as done at once.
        // Callers must have written or moved it in before.
        while (QFileInfo::exists(inFolder(name))) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    qsizetype evaluations(const QString& sender)
    {
        // Counts whole log messages with exactly this sender, one for each mail evaluated. A test
        // that clears the log starts again from zero.
        return log->messages(Level::Info).count(QStringLiteral("newMessage: ") + sender);
    }
    // Matches a part of the message, so callers can leave out what stands before or behind it.
    bool logged(Level level, const QString& part)
    {
        for (const QString& m : log->messages(level))
            if (m.contains(part))
                return true;
        return false;
    }

    QTemporaryDir folder;
    QTemporaryDir outside; // same file system: files are renamed from here into the folder
    std::unique_ptr<MaildirFileReader> reader;
    // Guards raised, which the watcher's thread fills and the test reads.
    std::mutex mutex;
    std::vector<Raised> raised;
};

TEST_F(WatchTest, WrittenInPlaceAndMovedInEachEvaluatedOnceAndDeleted)
{
    // Written before the watch exists, so it must be neither read nor deleted; the last two checks
    // of this test confirm it.
    writeInPlace(QStringLiteral("before.eml"), mailFrom("alt@example.org", "Einsatz", "Stichwort: alt\r\n"));
    startWatching(); // a folder path without a trailing separator
    // Without this wait a.eml could be written before the watch is open and be passed over just
    // like before.eml.
    ASSERT_TRUE(reader->waitUntilWatching(5000));

    writeInPlace(QStringLiteral("a.eml"), mailFrom("a@example.org", "Einsatz", "Stichwort: B3\r\nOrt: Weg 1\r\n"));
    moveIn(QStringLiteral("b.eml"), mailFrom("b@example.org", "Einsatz", "Stichwort: THL\r\nMeldung: Ölspur\r\n"));
    ASSERT_TRUE(waitDone(QStringLiteral("a.eml")));
    ASSERT_TRUE(waitDone(QStringLiteral("b.eml")));
    // A last mail: once it is done, any late second evaluation of a or b would have shown.
    writeInPlace(QStringLiteral("c.eml"), mailFrom("c@example.org", "Einsatz", "Stichwort: C\r\n"));
    ASSERT_TRUE(waitDone(QStringLiteral("c.eml")));

    const auto got = alarms();
    // The alarms arrive in the order the files did, so the index tells the mail: a, b, c.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].structured);
    EXPECT_EQ(got[0].mType, QStringLiteral(" B3 "));
    EXPECT_EQ(got[0].mAdress, QStringLiteral(" Weg 1 "));
    EXPECT_EQ(got[1].mType, QStringLiteral(" THL "));
    EXPECT_EQ(got[1].mMsg, QStringLiteral(" Ölspur "));
    // One evaluation each, although creating, writing, closing and renaming a file can all cause
    // events in a watched folder.
    for (const char* sender : {"a@example.org", "b@example.org", "c@example.org"})
        EXPECT_EQ(evaluations(QString::fromLatin1(sender)), 1) << sender;
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("a.eml"))));
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("b.eml"))));
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("c.eml"))));
    EXPECT_TRUE(QFile::exists(inFolder(QStringLiteral("before.eml")))); // there before the start
    EXPECT_EQ(evaluations(QStringLiteral("alt@example.org")), 0);
}

TEST_F(WatchTest, HalfWrittenFileIsReadOnlyWhenComplete)
{
    // The same folder with a trailing separator this time, to show that both spellings work.
    startWatching(folder.path() + QLatin1Char('/'));
    ASSERT_TRUE(reader->waitUntilWatching(5000));
    const QByteArray whole = mailFrom("slow@example.org", "Einsatz", "Stichwort: F2\r\nOrt: Am Markt 7\r\n");
    // Cut in front of "Ort:", so the first half is already a valid mail with a keyword. Read too
    // early, it would raise an alarm without an address.
    const qsizetype half = whole.indexOf("Ort:");
    // A raw descriptor keeps the file open over both writes; a QFile helper would close it after
    // the first half.
    const int fd = ::open(QFile::encodeName(inFolder(QStringLiteral("slow.eml"))).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, whole.constData(), size_t(half)), half);
    ::fsync(fd);

    writeInPlace(QStringLiteral("quick.eml"), mailFrom("quick@example.org", "Einsatz", "Stichwort: Q\r\n"));
    // Quick.eml was written after the first half of slow.eml. Once it is done, the watcher has had
    // its chance to take the unfinished file, which the next two checks rule out.
    ASSERT_TRUE(waitDone(QStringLiteral("quick.eml")));
    EXPECT_EQ(evaluations(QStringLiteral("slow@example.org")), 0);
    EXPECT_TRUE(QFile::exists(inFolder(QStringLiteral("slow.eml"))));

    ASSERT_EQ(::write(fd, whole.constData() + half, size_t(whole.size() - half)), whole.size() - half);
    // The close tells the watcher that the file is complete; the writes before it must not.
    ASSERT_EQ(::close(fd), 0);
    ASSERT_TRUE(waitDone(QStringLiteral("slow.eml")));
    const auto got = alarms();
    ASSERT_EQ(got.size(), 2u);
    // Index 1, because quick.eml was finished first although slow.eml was created earlier.
    EXPECT_EQ(got[1].mType, QStringLiteral(" F2 "));
    EXPECT_EQ(got[1].mAdress, QStringLiteral(" Am Markt 7 ")); // the second half was read too
    EXPECT_FALSE(QFile::exists(inFolder(QStringLiteral("slow.eml"))));
}

TEST_F(WatchTest, LinksAndEntriesThatAreNoMailAreSkippedAndLogged)
{
    startWatching();
    ASSERT_TRUE(reader->waitUntilWatching(5000));

    // A link moved in, pointing at a mail outside: neither read nor deleted, nor its target.
    const QString target = outside.filePath(QStringLiteral("target.eml"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mailFrom("target@example.org", "Einsatz", "Stichwort: X\r\n"));
    }
    // The link is made outside and then moved in, because rename acts on the link itself and
    // leaves its target alone.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(outside.filePath(QStringLiteral("link.eml"))).constData()),
              0);
    ASSERT_EQ(::rename(QFile::encodeName(outside.filePath(QStringLiteral("link.eml"))).constData(),
                       QFile::encodeName(inFolder(QStringLiteral("link.eml"))).constData()),
              0);
    // A folder and a named pipe moved in, and an empty file written in place.
    ASSERT_TRUE(QDir(outside.path()).mkdir(QStringLiteral("sub")));
    ASSERT_EQ(::rename(QFile::encodeName(outside.filePath(QStringLiteral("sub"))).constData(),
                       QFile::encodeName(inFolder(QStringLiteral("sub"))).constData()),
              0);
    // Opening a pipe for reading blocks until somebody writes to it. The watcher therefore has to
    // look at the kind of entry before it opens it, or it would hang here and good.eml would never
    // be done.
    ASSERT_EQ(::mkfifo(QFile::encodeName(outside.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    ASSERT_EQ(::rename(QFile::encodeName(outside.filePath(QStringLiteral("pipe"))).constData(),
                       QFile::encodeName(inFolder(QStringLiteral("pipe"))).constData()),
              0);
    writeInPlace(QStringLiteral("empty.eml"), QByteArray());

    // A valid mail comes last: when it is gone, the watcher has got past the entries before it.
    writeInPlace(QStringLiteral("good.eml"), mailFrom("good@example.org", "Einsatz", "Stichwort: G\r\n"));
    ASSERT_TRUE(waitDone(QStringLiteral("good.eml")));

    // Each skipped entry leaves a warning with its full path, in one of three wordings: link, not
    // a file, not a mail.
    EXPECT_TRUE(logged(Level::Warning, inFolder(QStringLiteral("link.eml")) + QStringLiteral(" ist ein symbolischer Link")));
    EXPECT_TRUE(logged(Level::Warning, inFolder(QStringLiteral("sub")) + QStringLiteral(" ist keine Datei")));
    EXPECT_TRUE(logged(Level::Warning, inFolder(QStringLiteral("pipe")) + QStringLiteral(" ist keine Datei")));
    EXPECT_TRUE(logged(Level::Warning, inFolder(QStringLiteral("empty.eml")) + QStringLiteral(" ist keine E-Mail")));
    EXPECT_EQ(evaluations(QStringLiteral("target@example.org")), 0);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(inFolder(QStringLiteral("link.eml"))).isSymLink());
    // The empty file is skipped, not treated as a finished mail, so it stays in the folder.
    EXPECT_TRUE(QFile::exists(inFolder(QStringLiteral("empty.eml"))));
    const auto got = alarms();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mType, QStringLiteral(" G "));
    // None of the odd entries may end the watch.
    EXPECT_TRUE(reader->isRunning());
}

TEST_F(WatchTest, MailWithoutTextGoesThroughTheFailurePathAndIsDeleted)
{
    startWatching();
    ASSERT_TRUE(reader->waitUntilWatching(5000));
    // The mail has a PDF as its only content, so there is no text for the evaluator to work on.
    writeInPlace(QStringLiteral("fax.eml"), "From: fax@x\r\nSender: fax@x\r\nSubject: Fax\r\n"
                                            "Content-Type: application/pdf\r\n\r\n%PDF-1.4\r\n");
    writeInPlace(QStringLiteral("next.eml"), mailFrom("next@x", "Einsatz", "Stichwort: N\r\n"));
    ASSERT_TRUE(waitDone(QStringLiteral("fax.eml")));
    ASSERT_TRUE(waitDone(QStringLiteral("next.eml")));
    // The missing text is logged as a parser failure and the mail then counts as one without an
    // alarm. It is still deleted, and the mail behind it is handled as usual.
    EXPECT_TRUE(log->hasStart(Level::Warning, QStringLiteral("Parser:")));
    EXPECT_TRUE(log->has(Level::Info, kNoAlarm + QStringLiteral("fax@x Betreff: Fax")));
    const auto got = alarms();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mType, QStringLiteral(" N "));
}

TEST_F(WatchTest, StopEndsTheWatchAtOnce)
{
    startWatching();
    ASSERT_TRUE(reader->waitUntilWatching(5000));
    // The stop waits for the end itself, so isRunning can be checked on the next line without a
    // pause.
    reader->stop();
    EXPECT_FALSE(reader->isRunning());
    EXPECT_TRUE(log->has(Level::Info, QStringLiteral("Filewatch: beendet.")));

    // A stop right after the start, before the watch is open, ends it as well.
    startWatching();
    // No waitUntilWatching here on purpose: the stop has to work at whatever point of its start
    // the watcher is.
    reader->stop();
    EXPECT_FALSE(reader->isRunning());
}

TEST_F(WatchTest, EndsWhenThereIsNoFolderToWatch)
{
    // Not a folder: ends at once. Missing: the watch cannot open. Removed: the watch ends.
    const QString file = outside.filePath(QStringLiteral("file"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    {
        // The watcher says so on standard error: catch that stream in a file for a moment.
        const QString errFile = outside.filePath(QStringLiteral("stderr.txt"));
        // Pushes out what is still buffered, so that it lands on the real stream and not in the
        // file.
        std::fflush(stderr);
        // The redirection works on descriptor 2 and so covers the whole process, the watcher's
        // thread included. The copy made here brings the old stream back.
        const int saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(errFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Checked before descriptor 2 is switched, because an ASSERT returning after that would
        // leave standard error in the file for the rest of the run.
        ASSERT_GE(fd, 0);
        ::dup2(fd, 2);
        startWatching(file);
        // Returns false when the watcher ends without ever watching. It has to come before the
        // stream is restored, or the message might miss the file.
        const bool watching = reader->waitUntilWatching(5000);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(fd);
        EXPECT_FALSE(watching);
        EXPECT_FALSE(reader->isRunning());
        QFile err(errFile);
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        EXPECT_TRUE(err.readAll().contains(("Path: " + file + " is not a folder\n").toUtf8()));
    }

    // Unlike the plain file above, a missing path is reported in the log.
    startWatching(outside.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(reader->waitUntilWatching(5000));
    EXPECT_TRUE(log->hasStart(Level::Warning, QStringLiteral("Filewatch: ")));

    const QString gone = outside.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(gone));
    startWatching(gone);
    ASSERT_TRUE(reader->waitUntilWatching(5000));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // The watcher ends on its own here, without a stop, so the test polls for it and gives up
    // after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reader->isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(reader->isRunning());
    // The folder's removal is logged with its own warning, not with the message of a regular stop.
    EXPECT_TRUE(log->has(Level::Warning, QStringLiteral("Filewatch: Ordner ") + gone
                                             + QStringLiteral(" wird nicht mehr überwacht.")));
}

// ---- what the watcher's evaluator makes of a mail ----

struct WatchCase {
    const char* name;
    int model;
    std::vector<SearchCode> words;
    QByteArray sender, subject, body;
    // Called after the defaults, the model and the words are set, so it can override each of them;
    // may be null.
    std::function<void()> settings;         // beyond the defaults of the fixture
    std::vector<Raised> want;               // alarms raised
    std::vector<std::pair<Level, QString>> lines; // log lines that must appear
};

TEST_F(WatchTest, FiltersAndLayoutsOfTheWatchersEvaluator)
{
    // A page with the keyword in one cell and its value in the next. The non-breaking space has to
    // come out as a plain blank, which gives "B3 Keller ".
    const QByteArray html = "<table>\r\n<tr><td class=\"l\">Stichwort:</td>\r\n"
                            "   <td class=\"v\">B3&nbsp;Keller</td>\r\n"
                            "<tr><td>Transportziel</td>\r\n<td>Klinik</td>\r\n<tr><td>Einsatzmittelliste</td>\r\n"
                            "   <td class=\"x\">LF 20 Wache 1</td>\r\n   <td class=\"x\">Zug 2 DLK</td>\r\n</table>\r\n";
    // The sender is taken from the Sender header, so a mail with just From logs an empty one.
    // Behind "Transportziel", with no group names known, the vehicle names are expected in mGruppe
    // as well. Degrees are turned into decimals: 51°30'15'' is 51 + 30/60 + 15/3600 =
    // 51.50416666666667.
    const QList<WatchCase> cases = {
        {"no Sender header with the sender filter on",
         1, {{"Stichwort:", 1}}, "", "Einsatz", "Stichwort: B3\r\n",
         [] { EmailReceive::useAlertSender.set(true); },
         {},
         {{Level::Warning, "Sender "},
          {Level::Info, "POP Alarm nicht ausgelöst da E-Mailabsender  nicht leitstelle enthält."},
          {Level::Info, kNoAlarm + " Betreff: Einsatz"}}},
        {"subject filter",
         1, {{"Stichwort:", 1}}, "ils@leitstelle.example", "Werbung", "Stichwort: B3\r\n",
         [] { EmailReceive::useEinsatzTitle.set(true); },
         {},
         {{Level::Info, "POP Alarm nicht ausgelöst da E-Mailbetreff Werbung nicht Einsatz enthält."}}},
        {"model 5 sends the subject, then logs no alarm",
         5, {}, "ils@leitstelle.example", "F3 Hauptstr 5", "egal\r\n", nullptr,
         {pager("F3 Hauptstr 5")},
         {{Level::Info, kNoAlarm + "ils@leitstelle.example Betreff: F3 Hauptstr 5"}}},
        {"model 12 has no layout here",
         12, {{"Stichwort:", 1}}, "ils@x", "Einsatz", "Stichwort: B3\r\n", nullptr,
         {},
         {{Level::Warning, "Konnte E-Mail nicht Auswerten, da Auswertungsmodell unbekannt: 12"}}},
        {"model 1 reads no coordinates, tries empty lines",
         1, {{"Stichwort:", 1}, {"Koord:", 10}, {"Lat:", 8}}, "ils@x", "Einsatz",
         "Stichwort: B3\r\nKoord: 50.1,8.2\r\nLat: 50.3\r\n", nullptr,
         {{true, QString(), " B3 ", "", "", "", "", "", ""}},
         {}},
        {"model 4 does not search groups",
         4, {{"1", 1}, {"2", 4}}, "ils@x", "Einsatz", "THL\r\nFW1 Wache\r\n",
         [] { setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}}); Core::suchModus.set(2); },
         {{true, QString(), "THL ", "", "", "", "", "", ""}},
         {{Level::Severe, "sC.type not implemented Alarmgruppe"}}},
        {"model 2 sends the message lines as pager text",
         2, {{"Text:", 3}}, "ils@x", "Einsatz", "Text: F3 Hauptstr 5\r\nEnde\r\n", nullptr,
         {pager(" F3 Hauptstr 5 ")},
         {}},
        {"model 7 reads vehicles behind a transport target",
         7, {{"Stichwort:", 1}}, "ils@x", "Einsatz", html,
         [] { setNames(Core::fahrzeugCodes, {{"LF", "Loeschfahrzeug"}, {"Zug", "Zug"}}); },
         {{true, QString(), "B3 Keller ", "", "", "Loeschfahrzeug,Zug", "Loeschfahrzeug,Zug", "", ""}},
         {{Level::Warning, "Transportziel gefunden, überspringe Auswertung bis Einsatzmittel."}}},
        {"model 7 reads vehicles and groups of the resource list",
         7, {{"Stichwort:", 1}}, "ils@x", "Einsatz", html.mid(0, html.indexOf("<tr><td>Transportziel")) + html.mid(html.indexOf("<tr><td>Einsatzmittelliste")),
         [] {
             // DLK stands in both lists. In the cell "Zug 2 DLK" it is expected as the group
             // "Hoehenrettung" and not as a vehicle, while "LF 20 Wache 1" yields a vehicle
             // through LF and a group through "Wache 1".
             setNames(Core::fahrzeugCodes, {{"LF", "Loeschfahrzeug"}, {"DLK", "Drehleiter"}});
             setNames(Core::gruppeCodes, {{"Wache 1", "Wache Nord"}, {"DLK", "Hoehenrettung"}});
         },
         {{true, QString(), "B3 Keller ", "", "", "Wache Nord,Hoehenrettung", "Loeschfahrzeug", "", ""}},
         {{Level::Fine, "Starting Transportmittel at 4"}}},
        {"model 8 as the mailbox reads it",
         8, {{"Stichwort:", 1}, {"Meldung:", 3}}, "ils@x", "Einsatz", "Stichwort:\r\nB3 Brand\r\nMeldung:\r\nRauch\r\n", nullptr,
         {{true, QString(), "B3 Brand ", "Rauch", "", "", "", "", ""}},
         {}},
        {"model 7 reads degrees on the label line",
         7, {{"Breite:", 8}}, "ils@x", "Einsatz", "<td>Breite: 51°30'15''</td>\r\n<td>egal</td>\r\n", nullptr,
         {{true, QString(), "", "", "", "", "", "51.50416666666667", ""}},
         {{Level::Fine, "Lat2: <td>51°30'15''</td>"}, {Level::Fine, "Lat 3 : 2 5"}, {Level::Fine, "mLat: 51.50416666666667"}}},
    };
    // One watcher serves all cases, so it has to pick up changed settings with the next mail.
    startWatching();
    ASSERT_TRUE(reader->waitUntilWatching(5000));
    int n = 0;
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Emptied under the lock, because the watcher keeps running between the cases.
            std::lock_guard lock(mutex);
            raised.clear();
        }
        log->clear();
        // The order matters: defaults first, then the model and words, then the case's own
        // settings. The mail is written last, since the watcher evaluates it as soon as it is
        // closed.
        defaults();
        Core::emailModell.set(c.model);
        setWords(c.words);
        if (c.settings)
            c.settings();
        ++n;
        const QByteArray& body = c.body;
        // A case without a sender still gets a From header, so that the Sender header alone is
        // missing.
        QByteArray file = c.sender.isEmpty() ? "From: x@y\r\n" : "From: " + c.sender + "\r\nSender: " + c.sender + "\r\n";
        // Model 7 reads HTML and is sent its body as such; the other models get plain text.
        file += "Subject: " + c.subject + "\r\nContent-Type: " + (c.model == 7 ? "text/html" : "text/plain") + "\r\n\r\n" + body;
        writeInPlace(QStringLiteral("case%1.eml").arg(n), file);
        ASSERT_TRUE(waitDone(QStringLiteral("case%1.eml").arg(n)));
        const auto got = alarms();
        // An ASSERT, because the loop below reads the expected list at the same index.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].structured, c.want[i].structured);
            // Pager alarms carry their text alone, so the field checks are skipped for them.
            if (!c.want[i].structured) {
                EXPECT_EQ(got[i].text, c.want[i].text);
                continue;
            }
            // QString treats null and empty as equal, so "" in the table also matches a field that
            // was never set.
            EXPECT_EQ(got[i].mType, c.want[i].mType);
            EXPECT_EQ(got[i].mMsg, c.want[i].mMsg);
            EXPECT_EQ(got[i].mAdress, c.want[i].mAdress);
            EXPECT_EQ(got[i].mGruppe, c.want[i].mGruppe);
            EXPECT_EQ(got[i].mFhzg, c.want[i].mFhzg);
            EXPECT_EQ(got[i].mLat, c.want[i].mLat);
            EXPECT_EQ(got[i].mLong, c.want[i].mLong);
        }
        // On a failure all messages of that level are printed, since the wording alone seldom
        // shows what went wrong.
        for (const auto& [level, text] : c.lines)
            EXPECT_TRUE(logged(level, text)) << text.toStdString() << " in: " << log->messages(level).join(QStringLiteral(" / ")).toStdString();
    }
}

// ---- end to end ----

TEST_F(WatchTest, MailDroppedInTheFolderReachesTheAlarmService)
{
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    sendTo(service);

    // False keeps the reader's own alarm starter, so the mail takes the whole way to the double.
    startWatching(QString(), false);
    ASSERT_TRUE(reader->waitUntilWatching(5000));
    moveIn(QStringLiteral("alarm.eml"),
           mailFrom("ils@leitstelle.example", "Einsatz", "Stichwort: B3\r\nOrt: Hauptstr. 12\r\nMeldung: Rauch\r\n"));
    ASSERT_TRUE(service.waitForRequests(1, 15000));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, QStringLiteral("/api/alarm"));
    EXPECT_EQ(requests[0].queryItem(QStringLiteral("accesskey")), QStringLiteral("Ordner-K3y"));
    // The blanks around each value survive as "+", and the empty group, vehicle and coordinate
    // fields do not appear.
    EXPECT_EQ(requests[0].body.toStdString(), "type=+B3+&text=+Rauch+&address=+Hauptstr.+12+&delay=0");
    // Stopped here because the double is local to this test: it is gone before TearDown would stop
    // the watcher.
    reader->stop();
}

// A dropper that writes a temporary name inside the folder and renames the finished file
// (rsync does) raises the alarm once, whether the rename comes before the watcher reads the
// file or while it evaluates it; the folder is left empty.
TEST_F(WatchTest, FileWrittenUnderATemporaryNameAndRenamedRaisesTheAlarmOnce)
{
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    sendTo(service);
    struct Case {
        const char* name;
        // The name the mail is first written under; it becomes x.eml in all three cases.
        QString temporary;
        bool renameWhileEvaluated;
    };
    // The second name starts with a dot, so the watcher must take hidden files too: the rename in
    // that case happens during their evaluation.
    for (const Case& c : {Case{"renamed while evaluated", QStringLiteral("x.tmp"), true},
                          Case{"rsync name, renamed while evaluated", QStringLiteral(".x.eml.Ab12Cd"), true},
                          Case{"renamed at once", QStringLiteral("x.tmp"), false}}) {
        SCOPED_TRACE(c.name);
        // The double and the log are shared by the three rounds, and the counts at the end are
        // meant for one round.
        service.clearRequests();
        log->clear();
        const QString tmp = inFolder(c.temporary);
        const QString eml = inFolder(QStringLiteral("x.eml"));
        // Returns whether the rename worked, because one caller requires it to and the other
        // allows it to fail.
        auto rename = [&] { return ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(eml).constData()) == 0; };
        startWatching(QString(), false);
        // Atomic because the starter counts on the watcher's side while the test reads it.
        std::atomic<int> started{0};
        // Called in the middle of the evaluation: the file has been read but not yet deleted. A
        // rename made here takes the temporary name away and brings up x.eml as a new entry, which
        // must not be evaluated again.
        reader->setAlarmStarter([&](std::unique_ptr<AlertParser> a) {
            // Renames for the first alarm only; the temporary file no longer exists if a second
            // one should come.
            if (c.renameWhileEvaluated && started.load() == 0) {
                EXPECT_TRUE(rename());
            }
            ++started;
            // Passes the alarm on to the normal start, so that the post is really sent.
            AlertParser::start(std::move(a));
        });
        ASSERT_TRUE(reader->waitUntilWatching(5000));
        writeInPlace(c.temporary, mailFrom("ils@leitstelle.example", "Einsatz", "Stichwort: R5\r\nOrt: Am Hang 3\r\n"));
        if (!c.renameWhileEvaluated) {
            // Races the watcher: on a busy machine it may have taken x.tmp already, and the
            // rename then finds nothing. Either way the mail must raise one alarm.
            (void)rename();
        }
        ASSERT_TRUE(service.waitForRequests(1, 15000));
        // A last mail: once it is done, a second evaluation of x would have shown.
        writeInPlace(QStringLiteral("z.eml"), mailFrom("z@example.org", "Info", "nichts\r\n"));
        // The mail z has no keyword, so it raises no alarm, yet it is evaluated and deleted like
        // the others and leaves the folder empty.
        ASSERT_TRUE(waitDone(QStringLiteral("z.eml")));
        // Returns at once if x.eml never existed, as when the watcher finished the mail under its
        // temporary name.
        ASSERT_TRUE(waitDone(QStringLiteral("x.eml")));
        // Leaves a surplus alarm time to reach the double; posts are sent apart from the watcher's
        // handling of files.
        QThread::msleep(300);
        // Counted by first attempts: a retry of the one alarm (under load) is no second alarm.
        int firstAttempts = 0;
        // A first attempt ends in "delay=0", so the posts with another delay are left out of the
        // count.
        for (const ServiceRequest& r : service.requests())
            firstAttempts += r.body.endsWith("&delay=0") ? 1 : 0;
        EXPECT_EQ(firstAttempts, 1);
        EXPECT_EQ(started.load(), 1);
        EXPECT_EQ(evaluations(QStringLiteral("ils@leitstelle.example")), 1);
        // The Hidden flag matters: without it a leftover ".x.eml.Ab12Cd" would not be listed.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());
        // The starter refers to the counter and the case of this round, so the watcher has to end
        // before they go out of scope.
        reader->stop();
    }
}

} // namespace

// A main of its own makes this source a separate program, so its watcher threads and the
// redirected error stream do not touch the other tests.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
