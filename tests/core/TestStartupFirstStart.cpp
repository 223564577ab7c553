// The program started as a process in an empty folder, without a display: the first start
// writes the seven list files and exactly its five keys; the next start is a later start that
// changes none of them.
#include "StationKit.h"
#include "support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace StationKit;

namespace {

// Runs the program as a process over a Station and checks what the run leaves behind: list files,
// key, settings and log. The set below holds the keys that a first start adds by itself, and both
// tests compare the stored keys with it. One test begins with an untouched station and runs it
// twice, the other seeds a few settings beforehand and answers the version check from the service
// fixture.
const QSet<QString> firstStartKeys = {QStringLiteral("agVersion"), QStringLiteral("firstStart"),
    QStringLiteral("ECmailPassword"), QStringLiteral("ECmailUser"), QStringLiteral("ecAccessKey")};

class StartupFirstStart : public ServiceTest {};

TEST_F(StartupFirstStart, WritesTheSevenFilesAndOnlyItsOwnKeys)
{
    Station st;
    const RunResult r = st.run();
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0);

    for (const QString& f : listFiles)
        EXPECT_TRUE(st.exists(f)) << f.toStdString();
    EXPECT_TRUE(st.readList<TypeCode>(QStringLiteral("t.tmp")).empty());
    EXPECT_TRUE(st.readList<TypeCode>(QStringLiteral("r.tmp")).empty());
    EXPECT_TRUE(st.readList<SearchCode>(QStringLiteral("e.tmp")).empty());
    EXPECT_TRUE(st.readList<AdressCode>(QStringLiteral("a.tmp")).empty());
    EXPECT_TRUE(st.readList<BinCode>(QStringLiteral("g.tmp")).empty());
    EXPECT_TRUE(st.readList<BinCode>(QStringLiteral("f.tmp")).empty());

    const CrKey key = st.key();
    ASSERT_TRUE(key.hasKey());
    EXPECT_EQ(key.sKey.size(), 16);
    EXPECT_EQ(key.sIVx.size(), 16);
    EXPECT_NE(key.sKey, key.sIVx);

    const auto keys = st.settings();
    // Comparing sets works both ways: a missing key fails as much as an extra one.
    EXPECT_EQ(QSet<QString>(keys.keyBegin(), keys.keyEnd()), firstStartKeys);
    EXPECT_EQ(keys.value(QStringLiteral("agVersion")), QStringLiteral("10075"));
    EXPECT_EQ(keys.value(QStringLiteral("firstStart")), QStringLiteral("false"));
    // The three credentials are stored encrypted, so the placeholders can only be compared after
    // decryption.
    EXPECT_EQ(st.decrypt(keys.value(QStringLiteral("ECmailPassword"))), QStringLiteral("blindtex"));
    EXPECT_EQ(st.decrypt(keys.value(QStringLiteral("ECmailUser"))), QStringLiteral("benutzername"));
    EXPECT_EQ(st.decrypt(keys.value(QStringLiteral("ecAccessKey"))), QStringLiteral("hier Accesskey eingeben"));

    const QString log = st.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Log Created. Tessaline Version: 10075")));
    EXPECT_TRUE(log.contains(QStringLiteral("loading prefs...")));
    // The word belongs to the migration's log line, which a first start must not write.
    EXPECT_FALSE(log.contains(QStringLiteral("gewechselt")));
    // No display: the run ends by itself and says why.
    EXPECT_TRUE(log.contains(QStringLiteral("Kein Fenster")));

    // The next start is a later start: same key, same stored values, same files.
    QMap<QString, QByteArray> before;
    // Raw bytes are kept rather than decoded records, so a file rewritten with equal content in
    // another form would also fail. The list includes k.tmp, which covers the key.
    for (const QString& f : listFiles)
        before.insert(f, st.read(f));
    const RunResult again = st.run();
    ASSERT_TRUE(again.finished);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(st.settings(), keys);
    for (const QString& f : listFiles)
        EXPECT_EQ(st.read(f), before.value(f)) << f.toStdString();
}

TEST_F(StartupFirstStart, SettingsWithoutTheFlagStartAfreshAndKeepTheirKeys)
{
    ServiceDouble& service = this->service();
    Station st;
    // No firstStart is put here, and that absence makes the run a first start. The service
    // settings lead the version check to the double; dmeMode stands for a user's value that must
    // survive.
    st.put({{QStringLiteral("serviceDomain"), service.domain()}, {QStringLiteral("serviceCaFile"), service.caFile()},
        {QStringLiteral("dmeMode"), QStringLiteral("7")}});
    service.setReplies({ServiceReply::text("{\"success\":true,\"data\":{\"version\":\"10080\"}}")});

    const RunResult r = st.run();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    const auto keys = st.settings();
    QSet<QString> expected = firstStartKeys;
    // Five keys of the first start plus the three seeded ones: eight in all, and nothing else.
    expected << QStringLiteral("serviceDomain") << QStringLiteral("serviceCaFile") << QStringLiteral("dmeMode");
    EXPECT_EQ(QSet<QString>(keys.keyBegin(), keys.keyEnd()), expected);
    EXPECT_EQ(keys.value(QStringLiteral("dmeMode")), QStringLiteral("7"));

    // The version check ran on its own thread against the version host, without a key.
    ASSERT_TRUE(service.waitForRequests(1, 5000));
    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs.at(0).method, QStringLiteral("GET"));
    EXPECT_EQ(reqs.at(0).path, QStringLiteral("/api/version-tessaline"));
    EXPECT_TRUE(reqs.at(0).query.isEmpty());
    // The comparison stops after the colon, so the port may be whatever the double listens on.
    EXPECT_TRUE(reqs.at(0).header(QStringLiteral("Host")).startsWith(QStringLiteral("www.localhost:")));
    EXPECT_TRUE(st.log().contains(QStringLiteral("UpdateCheck: Serverantwort: {\"success\":true")));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
