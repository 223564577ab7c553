// A damaged key file or settings file must not cost the station its code lists: the program is
// run as a process over such a station and the lists are checked on disk and in use.
#include "StationKit.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace StationKit;

namespace {

const QString kKey = QStringLiteral("Safe-K3y_112");

class DataSafety : public ServiceTest {
protected:

    // A level-2 station whose keyword list turns "F2" into "Feuer 2", with a few other lists.
    void prepare(Station& st)
    {
        st.prepare(service(), 2, kKey);
        st.writeList<TypeCode>(QStringLiteral("t.tmp"),
            records<TypeCode>({TypeCode(QStringLiteral("F2"), QStringLiteral("Feuer 2"), QString(), QString())}));
        st.writeList<BinCode>(QStringLiteral("g.tmp"),
            records<BinCode>({BinCode(QStringLiteral("ELW"), QStringLiteral("Einsatzleitung"))}));
        st.writeList<AdressCode>(QStringLiteral("a.tmp"),
            records<AdressCode>({AdressCode(QStringLiteral("Hstr."), QStringLiteral("Hauptstraße"), false)}));
        for (const QString& f : listFiles) {
            if (f != QLatin1String("k.tmp"))
                lists.insert(f, st.read(f));
        }
    }
    void expectListsKept(const Station& st)
    {
        for (auto it = lists.begin(); it != lists.end(); ++it)
            EXPECT_EQ(st.read(it.key()), it.value()) << it.key().toStdString();
    }
    // The keyword list is in use: a command-line alarm "F2" goes out as "Feuer 2".
    void expectKeywordListInUse(const Station& st)
    {
        ASSERT_TRUE(service().clearRequests());
        const RunResult r = st.run({"F2"});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        const auto reqs = service().requests();
        ASSERT_EQ(reqs.size(), 1);
        EXPECT_EQ(reqs.at(0).body.toStdString(), "type=Feuer+2&delay=0");
    }
    QMap<QString, QByteArray> lists;
};

TEST_F(DataSafety, DamagedKeyFileGivesANewKeyAndKeepsTheLists)
{
    Station st;
    prepare(st);
    const QByteArray oldKey = st.read(QStringLiteral("k.tmp"));
    st.write(QStringLiteral("k.tmp"), oldKey.left(oldKey.size() / 2));

    // The start that fails to read the key asks for a first start next time.
    RunResult r = st.run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(st.log().contains(QStringLiteral("IOE sb: ")));
    EXPECT_TRUE(st.log().contains(QStringLiteral("ecAccessKey nicht entschlüsselt: kein Schlüssel aus k.tmp.")));
    EXPECT_EQ(st.settings().value(QStringLiteral("firstStart")).toStdString(), "true");
    expectListsKept(st);

    // That first start makes a new key and placeholders, and keeps every list.
    r = st.run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    expectListsKept(st);
    const CrKey key = st.key();
    ASSERT_TRUE(key.hasKey());
    EXPECT_EQ(key.sKey.size(), 16);
    const auto keys = st.settings();
    EXPECT_EQ(keys.value(QStringLiteral("firstStart")).toStdString(), "false");
    EXPECT_EQ(st.decrypt(keys.value(QStringLiteral("ecAccessKey"))).toStdString(), "hier Accesskey eingeben");
    EXPECT_EQ(st.decrypt(keys.value(QStringLiteral("ECmailUser"))).toStdString(), "benutzername");
    // The damaged key file is kept aside, not overwritten.
    const QStringList aside = QDir(st.dir()).entryList({QStringLiteral("k.tmp.*.bak")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(st.read(aside.at(0)), oldKey.left(oldKey.size() / 2));
    EXPECT_FALSE(st.log().contains(QStringLiteral("IOE")));

    expectKeywordListInUse(st);
    expectListsKept(st);
}

TEST_F(DataSafety, UnreadableSettingsNeverStartAfresh)
{
    Station st;
    prepare(st);
    const QByteArray key = st.read(QStringLiteral("k.tmp"));
    const QByteArray settings = st.read(QStringLiteral("settings.txt"));
    // A settings "file" that exists but cannot be read, whatever user the test runs as.
    ASSERT_TRUE(QFile::remove(st.path(QStringLiteral("settings.txt"))));
    ASSERT_TRUE(QDir(st.dir()).mkdir(QStringLiteral("settings.txt")));

    const RunResult r = st.run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    const QString log = st.log();
    EXPECT_TRUE(log.contains(QStringLiteral("IOE st: "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Meldung: Fehler beim lesen aus settings.txt!")));
    expectListsKept(st);
    EXPECT_EQ(st.read(QStringLiteral("k.tmp")), key);
    EXPECT_TRUE(QDir(st.dir()).entryList({QStringLiteral("*.bak")}, QDir::Files).isEmpty());

    // Readable again: the station is as it was.
    ASSERT_TRUE(QDir(st.dir()).rmdir(QStringLiteral("settings.txt")));
    st.write(QStringLiteral("settings.txt"), settings);
    expectKeywordListInUse(st);
    EXPECT_EQ(st.read(QStringLiteral("k.tmp")), key);
}

TEST_F(DataSafety, GarbledSettingsStartAfreshButKeepTheLists)
{
    Station st;
    prepare(st);
    // Readable, but the station's keys are gone: a first start, which takes the lists over.
    st.write(QStringLiteral("settings.txt"), QByteArray("\x01\x02 garbage \xff\n=\n", 16));
    const RunResult r = st.run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    expectListsKept(st);
    EXPECT_EQ(st.settings().value(QStringLiteral("firstStart")).toStdString(), "false");
    EXPECT_EQ(QDir(st.dir()).entryList({QStringLiteral("k.tmp.*.bak")}, QDir::Files).size(), 1);

    st.put({{QStringLiteral("serviceDomain"), service().domain()}, {QStringLiteral("serviceCaFile"), service().caFile()},
        {QStringLiteral("authed"), QStringLiteral("true")}, {QStringLiteral("level"), QStringLiteral("2")}});
    expectKeywordListInUse(st);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
