// The seven list files against the reference implementation (files written by the JDK load
// here, files written here are byte-identical and load in the JDK), and every failure path of
// the loaders and writers with its message box and log line.
#include "ListPeerKit.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "lists/ListFiles.h"
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <sys/stat.h>

using namespace ListPeerKit;

namespace {

// SetUp hands this to SettingStore as its settings node, so whatever a loader stores ends up in
// `values`. Tests read and clear that hash directly, for example to see whether a failed key load
// stored firstStart.
class MemoryPrefs : public Preferences {
public:
    QString get(const QString& key, const QString& def) override { return values.value(key, def); }
    void put(const QString& key, const QString& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    QStringList keys() override { return values.keys(); }
    QHash<QString, QString> values;
};

// Message boxes and log lines in the order they happened.
class Events : public LogHandler {
public:
    // Log lines and boxes go into the same list under one lock, with a "log " or "box " prefix.
    // That keeps their relative order, which expectReported checks: the box first, then the log
    // line.
    void publish(const LogRecord& r) override
    {
        std::lock_guard lock(mutex);
        lines << QStringLiteral("log ") + levelName(r.level) + QLatin1Char(' ') + r.message;
    }
    void box(const QString& text)
    {
        std::lock_guard lock(mutex);
        lines << QStringLiteral("box ") + text;
    }
    // Hands over the collected lines and leaves the list empty, so each check sees only what
    // happened since the previous take().
    QStringList take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }
    std::mutex mutex;
    QStringList lines;
};

// One list file with everything a test needs to drive it without knowing its element type. The
// tests loop over allFiles() and call these members; listOps fills the parts that depend on the
// type, and allFiles adds the messages.
struct FileOps {
    QString name;
    void (*load)();
    void (*save)();
    // Text form of what is in memory, comparable with expectedDumps() and with the dump the JDK
    // side makes of the same file.
    std::function<QString()> dumpMemory;
    std::function<void()> putFixture;  // the fixture's content into memory
    std::function<void()> putSentinel; // a marker content that a failed load must leave alone
    // Compares object identity, not content: a load that put in new objects with equal values
    // would still count as a change.
    std::function<bool()> sentinelKept;
    QString recordClass;               // class descriptor the mutations below aim at
    // Box texts and log prefixes for the three failures: a class not found, any other read error,
    // and a write error. Each tag is matched as the start of the log text after "log SEVERE ".
    QString cnfMessage, cnfTag, readMessage, readTag, writeMessage, writeTag;
};

// Builds the type-dependent part of a FileOps. The closures capture `list` by reference, so the
// list must outlive the result; `fixture` is copied into its closure. The message fields stay
// empty until allFiles sets them.
template <class T>
FileOps listOps(const char* name, CodeList<T>& list, void (*load)(), void (*save)(),
                std::function<typename CodeList<T>::Vector()> fixture, const char* recordClass)
{
    // Shared by putSentinel, which writes it, and sentinelKept, which reads it. It lives on the
    // heap because both closures outlast this function and are copied or moved along with the
    // FileOps.
    auto sentinel = std::make_shared<typename CodeList<T>::Snapshot>();
    FileOps op;
    op.name = QString::fromLatin1(name);
    op.load = load;
    op.save = save;
    op.dumpMemory = [&list] { return dump<T>(*list.snapshot()); };
    op.putFixture = [&list, fixture] { list.replace(fixture()); };
    op.putSentinel = [&list, sentinel] {
        // A single default-constructed record is enough, because the later check looks at which
        // object is there and not at its values. The snapshot must be taken after the replace, or
        // it would hold the old list.
        list.replace(typename CodeList<T>::Vector{std::make_shared<const T>()});
        *sentinel = list.snapshot();
    };
    op.sentinelKept = [&list, sentinel] { return list.snapshot() == *sentinel; };
    op.recordClass = QString::fromLatin1(recordClass);
    return op;
}

// One entry per file, in the order t, r, e, g, f, a, k. The truncation test takes the first entry,
// so it works on t.tmp; moving another file to the front changes what that test covers.
std::vector<FileOps> allFiles()
{
    std::vector<FileOps> ops;
    // Takes the FileOps by value and moves it into the vector once the texts are set. The texts
    // are given in full for each file because their wording and punctuation differ, down to a tag
    // ending in a colon or not.
    auto add = [&](FileOps op, const char* cnf, const char* cnfTag, const char* read, const char* readTag,
                   const char* write, const char* writeTag) {
        op.cnfMessage = QString::fromUtf8(cnf);
        op.cnfTag = QString::fromUtf8(cnfTag);
        op.readMessage = QString::fromUtf8(read);
        op.readTag = QString::fromUtf8(readTag);
        op.writeMessage = QString::fromUtf8(write);
        op.writeTag = QString::fromUtf8(writeTag);
        ops.push_back(std::move(op));
    };
    add(listOps<TypeCode>("t.tmp", Core::alertCodes, ListFiles::loadCodes, ListFiles::saveCodes, keywords,
                          "net.velmor.TypeCode"),
        "Fehler beim lesen aus t.tmp! ClassNotFound, wenden Sie sich an die Entwickler!", "CNF d: ",
        "Fehler beim lesen aus t.tmp! Hat das Programm Leserechte?", "IOE c: ",
        "Fehler beim speichern in t.tmp! Hat das Programm Schreibrechte?", "IOE b: ");
    // Tags do not identify a file: r.tmp, g.tmp and f.tmp all use "CNF rd ", "IOE rb: " and "IOE
    // ra: ". Only the file name in the box text tells them apart.
    add(listOps<TypeCode>("r.tmp", Core::ricCodes, ListFiles::loadRicCodes, ListFiles::saveRicCodes, rics,
                          "net.velmor.TypeCode"),
        "Fehler beim lesen aus r.tmp! Wenden Sie sich an die Entwickler!", "CNF rd ",
        "Fehler beim lesen aus r.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE rb: ",
        "Fehler beim schreiben in r.tmp! Hat das Programm Schreibrechte?", "IOE ra: ");
    add(listOps<SearchCode>("e.tmp", Core::alertEmailCodes, ListFiles::loadEmailCodes, ListFiles::saveEmailCodes,
                            searchWords, "net.velmor.SearchCode"),
        "Fehler beim lesen aus e.tmp! Wenden Sie sich an die Entwickler!", "CNF ed ",
        "Fehler beim lesen aus e.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE eb: ",
        "Fehler beim schreiben in e.tmp! Hat das Programm Schreibrechte?", "IOE ea: ");
    add(listOps<BinCode>("g.tmp", Core::gruppeCodes, ListFiles::loadGruppeCodes, ListFiles::saveGruppeCodes,
                         groups, "net.velmor.BinCode"),
        "Fehler beim lesen aus g.tmp! Wenden Sie sich an die Entwickler!", "CNF rd ",
        "Fehler beim lesen aus g.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE rb: ",
        "Fehler beim schreiben in g.tmp! Hat das Programm Schreibrechte?", "IOE ra: ");
    // The class aimed at here is the list class itself, not BinCode: a serialized list without
    // entries carries no descriptor of its entry class, so a mutation looking for one would find
    // nothing.
    add(listOps<BinCode>("f.tmp", Core::fahrzeugCodes, ListFiles::loadFahrzeugCodes,
                         ListFiles::saveFahrzeugCodes, vehicles, "java.util.ArrayList"),
        "Fehler beim lesen aus f.tmp! Wenden Sie sich an die Entwickler!", "CNF rd ",
        "Fehler beim lesen aus f.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE rb: ",
        "Fehler beim schreiben in f.tmp! Hat das Programm Schreibrechte?", "IOE ra: ");
    // Read and write failures share the tag "IOE ab: " here, so the box text alone shows which of
    // the two happened.
    add(listOps<AdressCode>("a.tmp", Core::adressCodes, ListFiles::loadAdress, ListFiles::saveAdress, addresses,
                            "net.velmor.AdressCode"),
        "Fehler beim lesen aus a.tmp! Wenden Sie sich an die Entwickler!", "CNF ad ",
        "Fehler beim lesen aus a.tmp! Hat das Programm Leserechte? Gibt es die Datei?", "IOE ab: ",
        "Fehler beim schreiben in a.tmp! Hat das Programm Schreibrechte?", "IOE ab: ");

    // The key is a single value and not a CodeList, so listOps does not fit and the same members
    // are filled by hand.
    FileOps k;
    k.name = QStringLiteral("k.tmp");
    k.load = ListFiles::loadKey;
    k.save = ListFiles::saveKey;
    // The key may be absent, in which case get() gives null; the dump then reads "unset" instead
    // of dereferencing it.
    k.dumpMemory = [] {
        auto key = Core::key.get();
        return key ? dump(*key) : QStringLiteral("unset\n");
    };
    k.putFixture = [] { Core::key.set(key()); };
    // Holds the pointer to the marker key for the two closures below, in the same way as the
    // sentinel in listOps.
    auto sentinel = std::make_shared<std::shared_ptr<const CrKey>>();
    k.putSentinel = [sentinel] {
        Core::key.set(CrKey(QStringLiteral("SENTINELSENTINEL"), QStringLiteral("SENTINELSENTINEL")));
        *sentinel = Core::key.get();
    };
    // Compares the shared pointers, so even a reload of an equal key would be noticed.
    k.sentinelKept = [sentinel] { return Core::key.get() == *sentinel; };
    k.recordClass = QStringLiteral("net.velmor.CrKey");
    add(std::move(k), "Fehler beim lesen aus k.tmp! Wenden Sie sich an die Entwickler!", "CNF sd ",
        "Fehler beim lesen aus k.tmp! Hat das Programm Leserechte? Gibt es die Datei? Programm neustarten!",
        "IOE sb: ", "Fehler beim schreiben in k.tmp! Hat das Programm Schreibrechte?", "IOE sa: ");
    return ops;
}

// Makes a failed byte comparison readable. It scans the common length first, and only if that
// matches does it look at the sizes: AC ED against AC 00 gives "first difference at byte 1 (ed vs
// 00)", while AC against AC ED gives "sizes 1 vs 2". The quint8 casts keep bytes above 7F from
// being printed as negative numbers.
QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return QStringLiteral("first difference at byte %1 (%2 vs %3)")
                .arg(i)
                .arg(quint8(a[i]), 2, 16, QLatin1Char('0'))
                .arg(quint8(b[i]), 2, 16, QLatin1Char('0'));
    return a.size() == b.size() ? QStringLiteral("equal") : QStringLiteral("sizes %1 vs %2").arg(a.size()).arg(b.size());
}

// Gives each test an empty temporary folder as working directory, empty lists, no key and fresh
// preferences. The lists, the key, the logger and the hooks belong to the whole process, so SetUp
// clears the data and TearDown takes the hooks out again.
class ListFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every expected byte comes from the JDK side, so without it a test stops here and its
        // body does not run.
        ASSERT_TRUE(Peer::instance().ok()) << Peer::instance().error().toStdString();
        ASSERT_TRUE(work.isValid());
        oldDir = QDir::currentPath();
        // The list files are opened by bare names such as "t.tmp", so the working directory
        // decides where they land.
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        events = std::make_shared<Events>();
        Core::logger()->addHandler(events);
        // The hook keeps its own shared pointer to the events and drops the second argument, so
        // only the box text is recorded.
        UiHooks::messageBox.set([ev = events](const QString& text, const QString&) { ev->box(text); });
        // Passed as a plain pointer to a member of this fixture, so TearDown must take it back
        // before the fixture is destroyed.
        SettingStore::setNode(&prefs);
        for (auto* l : {&Core::alertCodes, &Core::ricCodes})
            l->clear();
        Core::alertEmailCodes.clear();
        Core::gruppeCodes.clear();
        Core::fahrzeugCodes.clear();
        Core::adressCodes.clear();
        Core::key.reset();
    }
    // Runs before the members are destroyed: the store gives up its pointer to `prefs`, and the
    // process leaves the temporary folder before `work` deletes it.
    void TearDown() override
    {
        SettingStore::setNode(nullptr);
        UiHooks::messageBox.clear();
        Core::logger()->removeHandler(events);
        QDir::setCurrent(oldDir);
    }
    // Expects exactly one message box with `message`, then one severe line starting with `tag`
    // and carrying a description.
    void expectReported(const QString& message, const QString& tag, const std::string& where)
    {
        // Taking the events also empties them, so a loop can call this once per case without
        // seeing the lines of the case before.
        const QStringList got = events->take();
        ASSERT_EQ(got.size(), 2) << where << ": " << got.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(got[0], QStringLiteral("box ") + message) << where;
        EXPECT_TRUE(got[1].startsWith(QStringLiteral("log SEVERE ") + tag)) << where << ": " << got[1].toStdString();
        // The line must be longer than prefix and tag together, meaning some description follows.
        EXPECT_GT(got[1].size(), (QStringLiteral("log SEVERE ") + tag).size()) << where << ": no description";
    }

    QTemporaryDir work;
    QString oldDir;
    std::shared_ptr<Events> events;
    MemoryPrefs prefs;
};

TEST_F(ListFilesTest, FilesWrittenByTheJdkLoadWithEqualContent)
{
    const auto expected = expectedDumps();
    for (const FileOps& op : allFiles()) {
        ASSERT_TRUE(writeAll(op.name, Peer::instance().file(op.name)));
        op.load();
        EXPECT_EQ(op.dumpMemory(), expected.at(op.name)) << op.name.toStdString();
        // A successful load is silent: no box and no log line.
        EXPECT_TRUE(events->take().isEmpty()) << op.name.toStdString();
    }
    // The shared text object comes back as one text in all three fields.
    const auto t = Core::alertCodes.snapshot();
    ASSERT_EQ(t->size(), 3u);
    // Equal data pointers mean that both strings share one buffer, which is stronger than equal
    // text. The two lines after it keep null and set texts apart: a null must stay null, and a set
    // text must not become null.
    EXPECT_EQ((*t)[0]->gruppe.constData(), (*t)[1]->gruppe.constData());
    EXPECT_TRUE((*t)[1]->fahrzeug.isNull());
    EXPECT_FALSE((*t)[2]->gruppe.isNull());
    EXPECT_EQ((*t)[2]->name.size(), 23); // the fire engine is two UTF-16 units
    EXPECT_TRUE(Core::adressCodes.snapshot()->at(1)->total);
    EXPECT_TRUE(Core::key.get()->hasKey());
    // Only a failed key load may store firstStart; this one succeeded.
    EXPECT_FALSE(prefs.values.contains(QStringLiteral("firstStart")));
}

TEST_F(ListFilesTest, FilesWrittenHereEqualTheJdkBytesAndLoadThere)
{
    const auto expected = expectedDumps();
    for (const FileOps& op : allFiles()) {
        op.putFixture();
        op.save();
        EXPECT_TRUE(events->take().isEmpty()) << op.name.toStdString();
        const QByteArray ours = readAll(op.name);
        const QByteArray jdk = Peer::instance().file(op.name);
        EXPECT_EQ(ours, jdk) << op.name.toStdString() << ": " << firstDifference(ours, jdk).toStdString();
        // Starts at -1 so that a status which was never filled in cannot pass as 0.
        int status = -1;
        EXPECT_EQ(Peer::instance().dumpFile(QFileInfo(op.name).absoluteFilePath(), &status), expected.at(op.name))
            << op.name.toStdString();
        EXPECT_EQ(status, 0) << op.name.toStdString();
    }
}

TEST_F(ListFilesTest, LoadedFilesAreWrittenBackUnchanged)
{
    for (const FileOps& op : allFiles()) {
        ASSERT_TRUE(writeAll(op.name, Peer::instance().file(op.name)));
        op.load();
        // Without removing the file, a save that did nothing would go unnoticed, because the
        // original bytes would still be there to compare.
        ASSERT_TRUE(QFile::remove(op.name));
        op.save();
        EXPECT_EQ(readAll(op.name), Peer::instance().file(op.name)) << op.name.toStdString();
    }
    EXPECT_TRUE(events->take().isEmpty());
}

TEST_F(ListFilesTest, ListsOfOlderInstallationsInVectorFormLoad)
{
    const QString expected = dump<TypeCode>(keywords());
    const QByteArray vector = Peer::instance().file(QStringLiteral("vector-t.tmp"));
    ASSERT_TRUE(writeAll(QStringLiteral("t.tmp"), vector));
    ListFiles::loadCodes();
    EXPECT_EQ(dump<TypeCode>(*Core::alertCodes.snapshot()), expected);

    // The same list from a Vector class without its own write method: no end-of-block marker.
    QByteArray plain = vector;
    // In the Java stream format a class descriptor holds the name, then the 8-byte serial version
    // number, then one byte of flags. The search finds the version number, and adding 8 lands on
    // the flags. There 0x03 means serializable with a write method of its own, and 0x02 means
    // serializable only.
    const qsizetype flags = plain.indexOf(QByteArray::fromHex("d9977d5b803baf01")) + 8;
    ASSERT_EQ(quint8(plain[flags]), 0x03);
    plain[flags] = 0x02;
    // The write method's data ends with the marker 0x78, here the last byte of the file. With the
    // flag gone a reader no longer expects it, so it has to go too, or it would be a stray byte
    // after the object.
    ASSERT_EQ(quint8(plain.back()), 0x78);
    plain.chop(1);
    // Emptied first, so that the equal dump below can only come from the second load.
    Core::alertCodes.clear();
    ASSERT_TRUE(writeAll(QStringLiteral("t.tmp"), plain));
    ListFiles::loadCodes();
    EXPECT_EQ(dump<TypeCode>(*Core::alertCodes.snapshot()), expected);
    EXPECT_TRUE(events->take().isEmpty());

    // Written back, it is the list form the writers use.
    ListFiles::saveCodes();
    EXPECT_EQ(readAll(QStringLiteral("t.tmp")), Peer::instance().file(QStringLiteral("t.tmp")));
}

// Damaged files, by kind: the first message for a class the program does not have, the second
// for everything else.
TEST_F(ListFilesTest, ReadFailuresShowTheirMessageAndLeaveMemoryAlone)
{
    using Mutation = std::function<bool(QByteArray&, const FileOps&)>;
    // Changes the first occurrence only and returns false when there is none, which makes the loop
    // skip that case for the file.
    auto replaceOnce = [](QByteArray& b, const QByteArray& from, const QByteArray& to) {
        const qsizetype at = b.indexOf(from);
        if (at < 0)
            return false;
        b.replace(at, from.size(), to);
        return true;
    };
    // `mutate` damages a copy of the file's bytes and returns false if the file offers nothing to
    // damage in that way. `classNotFound` selects which of the two read messages must appear.
    struct Case {
        const char* name;
        bool classNotFound;
        Mutation mutate;
    };
    const std::vector<Case> cases{
        {"missing file", false, [](QByteArray&, const FileOps&) { return true; }},
        {"zero bytes", false, [](QByteArray& b, const FileOps&) { b.clear(); return true; }},
        {"wrong magic", false, [](QByteArray& b, const FileOps&) { b[1] = char(0xEE); return true; }},
        {"wrong stream version", false, [](QByteArray& b, const FileOps&) { b[3] = 6; return true; }},
        {"cut in half", false, [](QByteArray& b, const FileOps&) { b.truncate(b.size() / 2); return true; }},
        {"last byte missing", false, [](QByteArray& b, const FileOps&) { b.chop(1); return true; }},
        {"a byte after the object", false, [](QByteArray& b, const FileOps&) { b.append('\0'); return true; }},
        {"wrong serial version number", false,
         [](QByteArray& b, const FileOps& op) {
             // The version number follows the class name directly, so its last byte lies at name
             // length + 7. For net.velmor.TypeCode, 19 characters long, that is 26 bytes after the
             // start of the name. Flipping one bit there leaves the rest of the stream well
             // formed.
             const qsizetype at = b.indexOf(op.recordClass.toLatin1());
             if (at < 0)
                 return false;
             b[at + op.recordClass.size() + 7] ^= 1;
             return true;
         }},
        {"unknown class", true,
         [replaceOnce](QByteArray& b, const FileOps& op) {
             // Only the last letter changes, TypeCode to TypeCodX, so the length stored in front
             // of the name stays right and the name itself is the only thing wrong.
             QByteArray other = op.recordClass.toLatin1();
             other.back() = 'X';
             return replaceOnce(b, op.recordClass.toLatin1(), other);
         }},
        {"wrong field type", false,
         [replaceOnce](QByteArray& b, const FileOps&) {
             return replaceOnce(b, "Ljava/lang/String;", "Ljava/lang/Object;")
                 || replaceOnce(b, QByteArray("I\0\4size", 7), QByteArray("J\0\4size", 7));
         }},
        {"back-reference to a handle that does not exist", false,
         [](QByteArray& b, const FileOps&) {
             // 0x71 starts a back-reference, followed by a four-byte handle; handles count up from
             // 0x7E0000. Setting the third handle byte to 0x7F turns 0x7E0003 into 0x7E7F03, which
             // is object 32515, far more than these files hold.
             const qsizetype at = b.indexOf(QByteArray("\x71\x00\x7e\x00", 4));
             if (at < 0)
                 return false;
             b[at + 3] = char(0x7F);
             return true;
         }},
    };
    for (const FileOps& op : allFiles()) {
        for (const Case& c : cases) {
            const std::string where = op.name.toStdString() + ", " + c.name;
            QByteArray bytes = Peer::instance().file(op.name);
            if (!c.mutate(bytes, op))
                continue; // the file has nothing of that kind (the empty list has no back-reference)
            // Clears away the previous case's file, which the "missing file" case depends on. That
            // case is recognised by its name just below, so the two strings must stay the same.
            QFile::remove(op.name);
            if (std::string(c.name) != "missing file") {
                ASSERT_TRUE(writeAll(op.name, bytes)) << where;
            }
            // Set again for every case, and the preferences are emptied with it, so neither a
            // marker nor a firstStart from an earlier case can affect the checks.
            op.putSentinel();
            prefs.values.clear();
            op.load();
            if (c.classNotFound)
                expectReported(op.cnfMessage, op.cnfTag, where);
            else
                expectReported(op.readMessage, op.readTag, where);
            EXPECT_TRUE(op.sentinelKept()) << where;
            // A key file that cannot be read makes the next start a first start, unless it names
            // a class the program does not have.
            const bool firstStart = op.name == QStringLiteral("k.tmp") && !c.classNotFound;
            EXPECT_EQ(prefs.values.value(QStringLiteral("firstStart")), firstStart ? QStringLiteral("true") : QString())
                << where;
        }
    }
}

// Cuts the file after every byte, from 0 up to one less than its size; the complete file would
// load. A cut in the middle of a class name must count as a read error too, not as an unknown
// class.
TEST_F(ListFilesTest, EveryTruncatedPrefixIsASecondMessage)
{
    // Copied, not bound by reference: the vector returned by allFiles() is gone after this
    // statement.
    const FileOps op = allFiles().front();
    const QByteArray bytes = Peer::instance().file(op.name);
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        ASSERT_TRUE(writeAll(op.name, bytes.left(n)));
        op.putSentinel();
        op.load();
        expectReported(op.readMessage, op.readTag, "prefix of " + std::to_string(n) + " bytes");
        EXPECT_TRUE(op.sentinelKept());
    }
}

// The streams here are intact and their classes are known to the program, only not expected in
// that file. That is why the read message is due and not the one for a missing class.
TEST_F(ListFilesTest, AFileOfTheWrongKindIsASecondMessage)
{
    struct Case {
        const char* file;
        const char* contentOf;
    };
    // Records of another class, a key where a list belongs, a list where the key belongs.
    const std::vector<Case> cases{{"t.tmp", "e.tmp"}, {"e.tmp", "g.tmp"}, {"a.tmp", "t.tmp"},
                                  {"g.tmp", "k.tmp"}, {"k.tmp", "f.tmp"}, {"r.tmp", "a.tmp"}};
    for (const Case& c : cases) {
        for (const FileOps& op : allFiles()) {
            // Picks the operations of the file under its own name; the bytes come from the other
            // file.
            if (op.name != QLatin1String(c.file))
                continue;
            ASSERT_TRUE(writeAll(op.name, Peer::instance().file(QString::fromLatin1(c.contentOf))));
            op.putSentinel();
            op.load();
            expectReported(op.readMessage, op.readTag, std::string(c.file) + " holding " + c.contentOf);
            EXPECT_TRUE(op.sentinelKept());
        }
    }
}

TEST_F(ListFilesTest, WriteFailuresShowTheirMessageAndKeepThePreviousFile)
{
    for (const FileOps& op : allFiles()) {
        // A folder in the file's place cannot be replaced.
        ASSERT_TRUE(QDir().mkdir(op.name));
        op.putFixture();
        op.save();
        expectReported(op.writeMessage, op.writeTag, op.name.toStdString() + " is a folder");
        EXPECT_TRUE(QFileInfo(op.name).isDir());
        // rmdir removes empty folders only, so this also fails if the save left something inside.
        ASSERT_TRUE(QDir().rmdir(op.name));
    }

    // A list with an entry that cannot be written: the file stays as it was.
    ASSERT_TRUE(writeAll(QStringLiteral("g.tmp"), Peer::instance().file(QStringLiteral("g.tmp"))));
    auto broken = groups();
    // A null entry makes the save fail while the list is being written, not when the file is put
    // in place, so this takes a different path from the folder case above.
    broken.push_back(nullptr);
    Core::gruppeCodes.replace(broken);
    ListFiles::saveGruppeCodes();
    expectReported(QStringLiteral("Fehler beim schreiben in g.tmp! Hat das Programm Schreibrechte?"),
                   QStringLiteral("IOE ra: "), "g.tmp with a missing entry");
    EXPECT_EQ(readAll(QStringLiteral("g.tmp")), Peer::instance().file(QStringLiteral("g.tmp")));

    // No key in memory: the key file is not replaced by an empty one.
    ASSERT_TRUE(writeAll(QStringLiteral("k.tmp"), Peer::instance().file(QStringLiteral("k.tmp"))));
    Core::key.reset();
    ListFiles::saveKey();
    expectReported(QStringLiteral("Fehler beim schreiben in k.tmp! Hat das Programm Schreibrechte?"),
                   QStringLiteral("IOE sa: "), "k.tmp without a key");
    EXPECT_EQ(readAll(QStringLiteral("k.tmp")), Peer::instance().file(QStringLiteral("k.tmp")));

    // Nothing is left behind in the folder: no temporary files.
    EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ListFilesTest, TheKeyFileIsForItsOwnerOnly)
{
    // With this umask a file created in the usual way gets 0666 without 022, which is 0644. The
    // 0600 expected of the key file must therefore come from saveKey itself. The umask applies to
    // the whole process, so the old one is put back at the end.
    const mode_t old = ::umask(022);
    Core::key.set(key());
    ListFiles::saveKey();
    struct stat st{};
    ASSERT_EQ(::stat("k.tmp", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Also when an older key file was readable by everyone.
    ASSERT_EQ(::chmod("k.tmp", 0644), 0);
    // Saving over the 0644 file must give 0600 again, so the mode of the old file may not carry
    // over.
    ListFiles::saveKey();
    ASSERT_EQ(::stat("k.tmp", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The list files keep the usual permissions.
    ListFiles::saveCodes();
    ASSERT_EQ(::stat("t.tmp", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ::umask(old);
    EXPECT_TRUE(events->take().isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does; as
    // parameters of main they do.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
