// The version migration of a later start, run as a process: the three thresholds, the old
// keys it reads and removes, and the old group and vehicle files it keeps under a new name.
#include "StationKit.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace StationKit;

namespace {

// Takes a station through later starts with five stored version numbers, one table row each, and
// checks which old keys and list files the migration touches. Each row gets its own Station and
// three runs: the first sets the station up, the second meets the old keys and may migrate, the
// third must find nothing left to migrate. Expected keys, log line and set-aside files all come
// from the row, so a new threshold needs a new row and, for a further key, an entry in oldKeys().
const QString kMsgSep = QStringLiteral(" | ");

// Keys a settings file of an older version may hold.
QMap<QString, QString> oldKeys()
{
    // The values differ from what the migration writes, so a reset shows: deviceType goes from 0
    // to 1 and dmeMode from 9 to 1.
    return {{QStringLiteral("msgSep"), kMsgSep}, {QStringLiteral("Swissphone"), QStringLiteral("true")},
        {QStringLiteral("cmdLineText"), QStringLiteral("Aktivieren")}, {QStringLiteral("cmdLine"), QStringLiteral("true")},
        {QStringLiteral("EmailIllst1"), QStringLiteral("false")}, {QStringLiteral("berlin"), QStringLiteral("true")},
        {QStringLiteral("wtal"), QStringLiteral("true")}, {QStringLiteral("braunschweig"), QStringLiteral("false")},
        {QStringLiteral("deviceType"), QStringLiteral("0")}, {QStringLiteral("dmeMode"), QStringLiteral("9")}};
}

// One stored version and its outcome. Only keys named in expected are checked; a key left out of a
// row may change unnoticed.
struct MigrationRow {
    int stored;
    bool logLine;
    QString agVersionAfter;
    QMap<QString, QString> expected; // null value: the key is gone
    bool filesSetAside;
};

// A null string marks a removed key. An empty but non-null string would instead be compared as a
// value.
QString gone() { return QString(); }

TEST(StartupMigration, Thresholds)
{
    const QString migrated = QStringLiteral("10075");
    // The effects add up as the stored number gets older: 10072 only gets the log line and the new
    // number, 10063 also loses msgSep and the city keys and has dmeMode reset, and 10059 loses the
    // remaining old keys and its list contents as well.
    const QList<MigrationRow> rows = {
        {10059, true, migrated,
            {{"msgSep", gone()}, {"Swissphone", gone()}, {"cmdLineText", gone()}, {"cmdLine", gone()},
                {"EmailIllst1", gone()}, {"berlin", gone()}, {"wtal", gone()}, {"braunschweig", gone()},
                {"deviceType", "1"}, {"dmeMode", "1"}},
            true},
        {10063, true, migrated,
            {{"msgSep", gone()}, {"Swissphone", "true"}, {"cmdLineText", "Aktivieren"}, {"cmdLine", "true"},
                {"EmailIllst1", "false"}, {"berlin", gone()}, {"wtal", gone()}, {"braunschweig", gone()},
                {"deviceType", "0"}, {"dmeMode", "1"}},
            false},
        {10072, true, migrated,
            {{"msgSep", kMsgSep}, {"Swissphone", "true"}, {"berlin", "true"}, {"wtal", "true"}, {"deviceType", "0"},
                {"dmeMode", "9"}},
            false},
        {10075, false, migrated, {{"msgSep", kMsgSep}, {"berlin", "true"}, {"dmeMode", "9"}}, false},
        // A newer program wrote the file: no migration, and its number is kept.
        {10080, false, QStringLiteral("10080"), {{"msgSep", kMsgSep}, {"berlin", "true"}, {"dmeMode", "9"}}, false},
    };
    const auto groups = records<BinCode>({BinCode(QStringLiteral("ELW"), QStringLiteral("Einsatzleitung"))});
    const auto vehicles = records<BinCode>({BinCode(QStringLiteral("LF 10"), QStringLiteral("LF10"))});

    for (const MigrationRow& row : rows) {
        SCOPED_TRACE(row.stored);
        Station st;
        // Without this run the settings would lack firstStart, and the next run would be a first
        // start instead of a migration.
        ASSERT_EQ(st.run().exitCode, 0);
        QMap<QString, QString> keys = oldKeys();
        // Replaces the 10075 that the run above has stored.
        keys.insert(QStringLiteral("agVersion"), QString::number(row.stored));
        st.put(keys);
        st.writeList<BinCode>(QStringLiteral("g.tmp"), groups);
        st.writeList<BinCode>(QStringLiteral("f.tmp"), vehicles);
        const QByteArray oldGroups = st.read(QStringLiteral("g.tmp"));
        const QByteArray oldVehicles = st.read(QStringLiteral("f.tmp"));

        const RunResult r = st.run();
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);

        const QString line = QStringLiteral("Sie sind von Version ") + QString::number(row.stored)
            + QStringLiteral(" auf Version 10075 gewechselt.");
        EXPECT_EQ(st.log().contains(line), row.logLine);
        // Checked apart from the full line, so that a change message with other numbers is caught
        // too.
        EXPECT_EQ(st.log().contains(QStringLiteral("gewechselt")), row.logLine);

        const auto after = st.settings();
        EXPECT_EQ(after.value(QStringLiteral("agVersion")).toStdString(), row.agVersionAfter.toStdString());
        for (auto it = row.expected.begin(); it != row.expected.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // contains() is needed here: value() returns an empty string for a missing key, which
            // looks the same as a key left behind without text.
            if (it.value().isNull())
                EXPECT_FALSE(after.contains(it.key()));
            else
                EXPECT_EQ(after.value(it.key()).toStdString(), it.value().toStdString());
        }

        // Below 10060 the group and vehicle files start empty; what they held is kept aside.
        const QStringList asideG = QDir(st.dir()).entryList({QStringLiteral("g.tmp.*.bak")}, QDir::Files);
        const QStringList asideF = QDir(st.dir()).entryList({QStringLiteral("f.tmp.*.bak")}, QDir::Files);
        if (row.filesSetAside) {
            // A failed ASSERT leaves the whole test, so the rows after this one are not run.
            ASSERT_EQ(asideG.size(), 1);
            ASSERT_EQ(asideF.size(), 1);
            EXPECT_EQ(st.read(asideG.at(0)), oldGroups);
            EXPECT_EQ(st.read(asideF.at(0)), oldVehicles);
            EXPECT_TRUE(st.readList<BinCode>(QStringLiteral("g.tmp")).empty());
            EXPECT_TRUE(st.readList<BinCode>(QStringLiteral("f.tmp")).empty());
        } else {
            EXPECT_TRUE(asideG.isEmpty());
            EXPECT_TRUE(asideF.isEmpty());
            EXPECT_EQ(st.read(QStringLiteral("g.tmp")), oldGroups);
            EXPECT_EQ(st.read(QStringLiteral("f.tmp")), oldVehicles);
        }

        // A migrated station starts plainly next time.
        const RunResult again = st.run();
        EXPECT_EQ(again.exitCode, 0);
        // The second run of a migrated row did log this word, so the check relies on the log
        // holding the latest run only.
        EXPECT_FALSE(st.log().contains(QStringLiteral("gewechselt")));
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
