// The file-backed store: what a put does to "settings.txt", what survives it, and what happens
// when the file cannot be written, cannot be read, or the writer is killed half-way.
#include "log/Logger.h"
#include "prefs/FilePreferencesFactory.h"
#include "prefs/PropertiesFormat.h"
#include "support/TestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Table = PropertiesFormat::Table;

namespace {

// A file that is missing or cannot be opened gives the same empty result as an empty file, so
// tests that care about the difference ask QFileInfo.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing ASSERT leaves only this helper, not the calling test. The bytes are on disk on return,
// because the QFile destructor closes the file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads the file from disk, past any store, so that a test sees what was written and not what a
// node holds in memory. A parse error fails the test but does not stop it.
Table tableOf(const QString& path)
{
    Table t;
    QString error;
    EXPECT_TRUE(PropertiesFormat::parse(readAll(path), &t, &error)) << error.toStdString();
    return t;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and an
// empty capture. The loggers are looked up by name and outlive the fixture, which is why TearDown
// has to undo what SetUp did to them.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only the path is set; no file is made, and the test of the first put relies on that.
        file = dir.filePath(QStringLiteral("settings.txt"));
        for (Logger* l : {nodeLog, factoryLog}) {
            l->addHandler(capture);
            // Keeps the errors that tests provoke on purpose away from the parent's handlers.
            l->setUseParentHandlers(false);
        }
    }
    void TearDown() override
    {
        for (Logger* l : {nodeLog, factoryLog}) {
            l->removeHandler(capture);
            l->setUseParentHandlers(true);
        }
    }
    // Returns the severe messages since the last call, oldest first. Taking the records empties
    // the capture, lower levels included, so tests call this after each step to see that step's
    // messages alone.
    std::vector<QString> severeMessages()
    {
        std::vector<QString> out;
        for (const auto& r : capture->take()) {
            if (r.level == Level::Severe) {
                out.push_back(r.message);
                // Every severe record must also carry its cause, and this holds for each test that
                // calls here.
                EXPECT_FALSE(r.thrown.isEmpty()) << r.message.toStdString();
            }
        }
        return out;
    }

    QTemporaryDir dir;
    QString file;
    Logger* nodeLog = Logger::getLogger(QStringLiteral("net.velmor.FilePreferences"));
    Logger* factoryLog = Logger::getLogger(QStringLiteral("net.velmor.FilePreferencesFactory"));
    std::shared_ptr<LogCapture> capture = std::make_shared<LogCapture>();
};

// Asking for the path makes the nodes root, net and velmor, which is why a file that cannot be
// read gives three messages. In the file this node's keys have the prefix "net.velmor.". No caller
// deletes the pointer.
AbstractPreferences* programNode(FilePreferencesFactory& store)
{
    return store.userRoot()->node(QStringLiteral("net/velmor"));
}

// Makes a file refuse changes even to root, by one of several means; undone on destruction.
class Unwritable {
public:
    // Immutable sets a flag on the file itself, which needs a file system with such flags and the
    // privilege to set them. SizeLimit leaves the file alone and caps the size of any file this
    // process writes.
    enum Way { Immutable, SizeLimit };
    Unwritable(Way way, const QString& path) : m_way(way)
    {
        if (way == Immutable) {
            // Opening for reading is enough to change the flags, and the descriptor is kept for
            // the destructor.
            m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            int flags = 0;
            // The present flags are read first so that the others stay set. If either call fails,
            // m_active stays false.
            if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_active = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
        } else {
            // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored,
            // it lets the write fail with an error that the store can report.
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_old);
            // Only the soft limit is lowered. The hard limit stays, so even an unprivileged
            // process can raise the soft one again.
            rlimit tiny = m_old;
            // The first line, "#FilePreferences" with its line end, already takes 17 bytes, so any
            // settings file is cut short.
            tiny.rlim_cur = 16;
            m_active = ::setrlimit(RLIMIT_FSIZE, &tiny) == 0;
        }
    }
    ~Unwritable()
    {
        if (m_way == Immutable && m_fd >= 0) {
            int flags = 0;
            // Reads the flags anew and clears just the one bit. If it stayed set, the file could
            // be neither written by the next round nor deleted with the temporary folder.
            if (m_active && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(m_fd);
        }
        if (m_way == SizeLimit && m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
    }
    // False when the system refused the lock. A test has to ask, or it would run against a file
    // that is still writable.
    bool active() const { return m_active; }

private:
    Way m_way;
    int m_fd = -1;
    bool m_active = false;
    rlimit m_old{};
};

} // namespace

TEST_F(StoreTest, FirstPutCreatesTheFileOwnerOnly)
{
    FilePreferencesFactory store(file);
    EXPECT_EQ(store.fileState(), FilePreferencesFactory::FileState::Absent);
    auto* node = programNode(store);
    // A missing file counts as a first start, not as a failed load, and get returns the caller's
    // default.
    EXPECT_FALSE(static_cast<FilePreferences*>(node)->loadFailed());
    EXPECT_EQ(node->get(QStringLiteral("firstStart"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_FALSE(QFileInfo::exists(file)) << "opening the node writes nothing";

    // A single put has to write the file at once; there is no separate flush call.
    node->putBoolean(QStringLiteral("firstStart"), false);
    const QList<QByteArray> lines = readAll(file).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QByteArray("#FilePreferences"));
    EXPECT_TRUE(lines[1].startsWith('#') && lines[1].size() > 20) << lines[1].toStdString();
    // The node path net/velmor becomes a dotted prefix of the key.
    EXPECT_EQ(lines[2], QByteArray("net.velmor.firstStart=false"));
    EXPECT_TRUE(lines[3].isEmpty());
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(store.fileState(), FilePreferencesFactory::FileState::Readable);
    EXPECT_TRUE(severeMessages().empty());
}

TEST_F(StoreTest, ForeignAndDeeperKeysSurviveEveryPut)
{
    // The lines belong to different nodes: "level" to the root, "net.velmor.x.level" to a node
    // below the program's, "other.key" to a neighbour. The program's own "level" appears twice.
    writeFile(file, "#by hand\n"
                    "level=4\n"
                    "net.velmor.x.level=7\n"
                    "net.velmor.level=2\n"
                    "net.velmor.city=Musterstadt \n"
                    "other.key = v\n"
                    "net.velmor.level=3\n");
    FilePreferencesFactory store(file);
    auto* node = programNode(store);
    EXPECT_EQ(node->getInt(QStringLiteral("level"), 0), 3) << "the later line wins";
    EXPECT_EQ(node->get(QStringLiteral("city"), QString()), QStringLiteral("Musterstadt "));
    // The part after the last dot is the key and the part before it the node, so this line belongs
    // to net/velmor/x and cannot be reached from velmor with a dotted key.
    EXPECT_EQ(node->get(QStringLiteral("x.level"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(store.userRoot()->get(QStringLiteral("level"), QString()), QStringLiteral("4"));
    // Lines that start with "net." but go deeper do not count as keys of net.
    EXPECT_TRUE(store.userRoot()->node(QStringLiteral("net"))->keys().isEmpty());

    // Another program edits the file meanwhile: its lines of other nodes survive, its line of
    // this node gives way to the value in memory.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("added.later=1\nnet.velmor.city=Elsewhere\n");
    f.close();

    node->putInt(QStringLiteral("level"), 1);
    node->put(QStringLiteral("proxy"), QStringLiteral(" p"));
    node->remove(QStringLiteral("proxy"));
    // Keys of other nodes come from the file as it is now, those of this node from memory:
    // added.later is kept, and city goes back to the loaded value. The proxy key leaves no line,
    // as it was put and removed again.
    const Table expected{{"level", "4"},
                         {"net.velmor.x.level", "7"},
                         {"net.velmor.level", "1"},
                         {"net.velmor.city", "Musterstadt "},
                         {"other.key", "v"},
                         {"added.later", "1"}};
    EXPECT_EQ(tableOf(file), expected);
    EXPECT_TRUE(readAll(file).contains("net.velmor.city=Musterstadt \n"));

    // A put on the root writes the root's own lines and keeps the program's.
    store.userRoot()->put(QStringLiteral("level"), QStringLiteral("5"));
    // For a put on the root the roles change: keys without a dot come from memory, and the
    // program's lines are now the ones to carry over.
    Table after = expected;
    after["level"] = "5";
    EXPECT_EQ(tableOf(file), after);
    EXPECT_TRUE(severeMessages().empty());
}

TEST_F(StoreTest, PutOnAnUnwritableFileLogsOnceAndKeepsTheValue)
{
    writeFile(file, "net.velmor.level=2\nforeign=1\n");
    for (auto way : {Unwritable::Immutable, Unwritable::SizeLimit}) {
        FilePreferencesFactory store(file);
        auto* node = programNode(store);
        // Bytes and not a table, so that even a new time stamp would count as a change.
        const QByteArray before = readAll(file);
        std::vector<QString> logged;
        std::vector<LogRecord> records;
        {
            // The lock lasts for this block only, and the comparisons wait until it has ended.
            // Under the size limit, test output that goes to a regular file would be cut short
            // too.
            Unwritable lock(way, file);
            if (!lock.active()) {
                ADD_FAILURE() << "cannot make the file unwritable, way " << way;
                continue;
            }
            node->putInt(QStringLiteral("level"), 3);
            // Copied before severeMessages, which empties the capture.
            records = capture->records();
            logged = severeMessages();
        }
        if (way == Unwritable::SizeLimit) {
            // The log names the cause of a write cut short, not "Unknown error".
            ASSERT_EQ(records.size(), 1u);
            // This is the system's text for EFBIG, the error of a write beyond the limit.
            EXPECT_TRUE(records[0].thrown.contains(QStringLiteral("File too large"))) << records[0].thrown.toStdString();
        }
        EXPECT_EQ(logged, std::vector<QString>{QStringLiteral("Unable to flush after putting level")}) << way;
        // The failed put still counts in memory: the node says 3 while the file says 2.
        EXPECT_EQ(node->getInt(QStringLiteral("level"), 0), 3) << way;
        EXPECT_EQ(readAll(file), before) << way;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.txt")})
            << "no temporary file left behind, way " << way;

        // Writable again: the next put writes every current key of the node.
        node->putInt(QStringLiteral("spPos1"), 4);
        // The level of 3 that failed earlier reaches the file together with the new key.
        const Table expected{{"net.velmor.level", "3"}, {"net.velmor.spPos1", "4"}, {"foreign", "1"}};
        EXPECT_EQ(tableOf(file), expected) << way;
        // Puts the file back to level 2 without spPos1, so the second way starts from the same
        // table as the first.
        node->putInt(QStringLiteral("level"), 2);
        node->remove(QStringLiteral("spPos1"));
        EXPECT_TRUE(severeMessages().empty());
    }
}

TEST_F(StoreTest, SettingsPathThatIsAFolderIsUnreadableAndUntouched)
{
    // A folder in place of the file makes reading fail even for root, which permission bits would
    // not do.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("settings.txt")));
    FilePreferencesFactory store(file);
    QString why;
    EXPECT_EQ(store.fileState(&why), FilePreferencesFactory::FileState::Unreadable);
    EXPECT_FALSE(why.isEmpty());
    auto* node = programNode(store);
    EXPECT_TRUE(static_cast<FilePreferences*>(node)->loadFailed());
    // One message for each node in the order of creation. The root's name is empty, so its message
    // ends in a blank. The parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(severeMessages(), (std::vector<QString>{QStringLiteral("Unable to sync on creation of node "),
                                                      QStringLiteral("Unable to sync on creation of node net"),
                                                      QStringLiteral("Unable to sync on creation of node velmor")}));
    node->put(QStringLiteral("level"), QStringLiteral("3"));
    node->remove(QStringLiteral("level"));
    EXPECT_EQ(severeMessages(), (std::vector<QString>{QStringLiteral("Unable to flush after putting level"),
                                                      QStringLiteral("Unable to flush after removing level")}));
    EXPECT_TRUE(QFileInfo(file).isDir());
}

// A file that exists but does not parse must not read as a new station: the store says so,
// never writes over it, and once it reads again it keeps the station's keys.
TEST_F(StoreTest, UnreadableFileIsNeverWrittenOver)
{
    // G is not a hex digit, so the last line is malformed, and this one line makes the whole file
    // unreadable, the three good ones included.
    const QByteArray station = "net.velmor.firstStart=false\n"
                               "net.velmor.dmeMode=5\n"
                               "net.velmor.city=Hausen\n"
                               "net.velmor.bad=\\u00G1\n";
    writeFile(file, station);
    FilePreferencesFactory store(file);
    QString why;
    EXPECT_EQ(store.fileState(&why), FilePreferencesFactory::FileState::Unreadable);
    EXPECT_TRUE(why.contains(QStringLiteral("Malformed"))) << why.toStdString();
    auto* node = static_cast<FilePreferences*>(programNode(store));
    EXPECT_TRUE(node->loadFailed());
    EXPECT_EQ(severeMessages().size(), 3u);
    // The file says false, but the default true comes back, which looks like a first start. Only
    // loadFailed and fileState tell the two apart.
    EXPECT_TRUE(node->getBoolean(QStringLiteral("firstStart"), true)) << "keys are not there to read";

    // Neither change can reach the file, but both are remembered, the removal as well as the put,
    // and take effect with the first write that succeeds.
    node->putBoolean(QStringLiteral("authed"), true);
    node->remove(QStringLiteral("city"));
    EXPECT_EQ(severeMessages(), (std::vector<QString>{QStringLiteral("Unable to flush after putting authed"),
                                                      QStringLiteral("Unable to flush after removing city")}));
    EXPECT_EQ(readAll(file), station);

    // Repaired by hand: the next put reads the station's keys back in before writing.
    writeFile(file, QByteArray(station).replace("\\u00G1", "ok"));
    node->putInt(QStringLiteral("level"), 3);
    EXPECT_FALSE(node->loadFailed());
    EXPECT_EQ(store.fileState(), FilePreferencesFactory::FileState::Readable);
    // The file brings firstStart, dmeMode, city and bad. The changes made in memory then add
    // authed and level and take city out, which leaves five keys.
    const Table expected{{"net.velmor.firstStart", "false"}, {"net.velmor.dmeMode", "5"},
                         {"net.velmor.bad", "ok"},           {"net.velmor.authed", "true"},
                         {"net.velmor.level", "3"}};
    EXPECT_EQ(tableOf(file), expected) << "city was removed while the file was unreadable";
    EXPECT_EQ(node->getInt(QStringLiteral("dmeMode"), 0), 5);
    EXPECT_TRUE(severeMessages().empty());
}

TEST_F(StoreTest, ThreadsPuttingAndReadingLoseNothing)
{
    writeFile(file, "keep=me\n");
    {
        FilePreferencesFactory store(file);
        auto* a = programNode(store);
        auto* b = store.userRoot()->node(QStringLiteral("net/other"));
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            // The thread number is captured by value because the loop goes on changing it. Even
            // numbers use velmor and odd ones other, so three threads share each node and both
            // nodes share one file.
            threads.emplace_back([t, a, b] {
                auto* n = t % 2 ? b : a;
                for (int i = 0; i < 15; ++i) {
                    n->putInt(QStringLiteral("k%1_%2").arg(t).arg(i), i);
                    (void)n->getInt(QStringLiteral("k%1_%2").arg(t).arg(i / 2), -1);
                }
            });
        }
        // Asks for the file state all through the writing, so that reading the file also runs
        // against the puts.
        threads.emplace_back([&store] {
            for (int i = 0; i < 30; ++i)
                (void)store.fileState();
        });
        // All threads must end before the store goes out of scope, since they use its nodes.
        for (auto& th : threads)
            th.join();
    }
    const Table t = tableOf(file);
    // 6 threads with 15 keys each, plus "keep", make 91. Each put writes the whole file, so one
    // that started from an outdated copy would drop another node's keys and lower the count.
    EXPECT_EQ(t.size(), 6u * 15u + 1u);
    // Thread 3 with i = 4, for example, must have left net.other.k3_4=4.
    for (int th = 0; th < 6; ++th)
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(t.at(QStringLiteral("net.%1.k%2_%3").arg(th % 2 ? "other" : "velmor").arg(th).arg(i)),
                      QString::number(i));
    EXPECT_EQ(t.at(QStringLiteral("keep")), QStringLiteral("me"));
    EXPECT_TRUE(severeMessages().empty());
}

// A process killed while it writes leaves the old or a new file, whole.
TEST_F(StoreTest, KilledWriterNeverLeavesACutFile)
{
    // About two million characters, so that a write takes long enough for the kill to fall into
    // it.
    constexpr int size = 1 << 21;
    // "<n>:" + size times 'x' + ":<n>", whole.
    auto whole = [](const QString& v) {
        // With a size of 3, "12:xxx:12" is whole. The number stands at both ends, so a cut value
        // and a mix of two writes both fail. A missing colon gives -1 and an empty number 0, and
        // both are refused.
        const qsizetype a = v.indexOf(QLatin1Char(':'));
        const qsizetype b = v.lastIndexOf(QLatin1Char(':'));
        if (a <= 0 || b - a - 1 != size || v.left(a) != v.mid(b + 1))
            return false;
        // The view avoids copying the long text just to count its characters.
        return QStringView(v).mid(a + 1, size).count(QLatin1Char('x')) == size;
    };
    for (int round = 0; round < 6; ++round) {
        writeFile(file, "foreign=1\nnet.velmor.level=3\n");
        QProcess helper;
        helper.start(QStringLiteral(TESS_PREFS_HELPER), {file, QString::number(size)});
        // The checks below expect a blob line in every round, so the helper may print STARTED only
        // after a first complete write.
        ASSERT_TRUE(helper.waitForStarted());
        ASSERT_TRUE(helper.waitForReadyRead(60000));
        ASSERT_EQ(helper.readAllStandardOutput(), QByteArray("STARTED\n"));
        // A random wait of 5 to 59 ms lets each round hit a different moment of the writing.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
        helper.kill();
        // The process must be gone before the file is read, or it could still be changing it.
        ASSERT_TRUE(helper.waitForFinished());

        const Table t = tableOf(file);
        EXPECT_EQ(t.size(), 3u) << "round " << round;
        EXPECT_EQ(t.count(QStringLiteral("foreign")), 1u);
        EXPECT_EQ(t.count(QStringLiteral("net.velmor.level")), 1u);
        ASSERT_EQ(t.count(QStringLiteral("net.velmor.blob")), 1u) << "round " << round;
        EXPECT_TRUE(whole(t.at(QStringLiteral("net.velmor.blob")))) << "round " << round;
        // Temporary files of the killed writer are not the settings; remove them between rounds.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            if (name != QLatin1String("settings.txt"))
                QFile::remove(dir.filePath(name));
    }
}

// The program's store: named by the process-wide setting, resolved once, logged.
TEST_F(StoreTest, ProgramStoreResolvesItsFileOnce)
{
    // Lets records down to Finer through for the message checks below. The logger outlives the
    // test, so the level is set again at the end.
    factoryLog->setLevel(Level::Finer);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Setting and resolved path belong to the whole process, while the other tests build their own
    // stores from a path. No other test here touches them, so this one does see the first
    // resolution.
    FilePreferencesFactory::setFileSetting(QStringLiteral("settings.txt"));
    const QString resolved = FilePreferencesFactory::getPreferencesFile();
    // Leaving the folder before the second call shows that the relative name is not resolved
    // again.
    QDir::setCurrent(before);
    EXPECT_EQ(resolved, QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(FilePreferencesFactory::getPreferencesFile(), resolved) << "the working directory no longer matters";
    // User and system preferences share one root object, so both end up in the same file.
    EXPECT_EQ(FilePreferencesFactory::instance().userRoot(), FilePreferencesFactory::instance().systemRoot());
    QStringList messages;
    for (const auto& r : capture->take())
        messages << r.message;
    EXPECT_TRUE(messages.contains(QStringLiteral("Preferences file is ") + resolved)) << messages.join('|').toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Instantiating root preferences")));
    factoryLog->setLevel(Level::Info);
}

int main(int argc, char** argv)
{
    // Must exist before the tests run, as one of them starts and waits for a QProcess.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
