// The program killed (SIGKILL) at random points of a start that rewrites "settings.txt" many
// times and writes list files (the version migration), then started again: no file is lost or
// cut, every key and list the station had is still there, and the next start is a later start,
// never a first start.
#include "FaultKit.h"
#include "support/ServiceFixture.h"

#include "prefs/PropertiesFormat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

using namespace FaultKit;
using namespace StationKit;

namespace {

const QString kKey = QStringLiteral("Kill-K3y_4711");
const QString kPrefix = QStringLiteral("net.velmor.");

// Keys the migration from 10059 removes or changes; every other key must stay as it was.
const QStringList kMigrated = {QStringLiteral("msgSep"), QStringLiteral("Swissphone"), QStringLiteral("cmdLineText"),
    QStringLiteral("cmdLine"), QStringLiteral("EmailIllst1"), QStringLiteral("berlin"), QStringLiteral("wtal"),
    QStringLiteral("braunschweig"), QStringLiteral("deviceType"), QStringLiteral("dmeMode"), QStringLiteral("agVersion")};

PropertiesFormat::Table parsed(const QByteArray& bytes, bool* ok)
{
    PropertiesFormat::Table t;
    QString error;
    *ok = PropertiesFormat::parse(bytes, &t, &error);
    return t;
}

class KillWhileWriting : public ServiceTest {
protected:

    // A station of an older version with lists of its own: its next start migrates.
    void prepare()
    {
        Station st;
        st.prepare(service(), 3, kKey,
            {{QStringLiteral("agVersion"), QStringLiteral("10059")}, {QStringLiteral("msgSep"), QStringLiteral(" | ")},
                {QStringLiteral("Swissphone"), QStringLiteral("true")}, {QStringLiteral("cmdLine"), QStringLiteral("true")},
                {QStringLiteral("wtal"), QStringLiteral("true")}, {QStringLiteral("city"), QStringLiteral("Großstadt ")},
                {QStringLiteral("SpSeparator"), QStringLiteral("#")}});
        st.writeList<TypeCode>(QStringLiteral("t.tmp"),
            records<TypeCode>({TypeCode(QStringLiteral("F2"), QStringLiteral("Feuer 2"), QStringLiteral("G1"), QString()),
                TypeCode(QStringLiteral("THL"), QStringLiteral("Hilfe"), QString(), QStringLiteral("RW"))}));
        st.writeList<TypeCode>(QStringLiteral("r.tmp"),
            records<TypeCode>({TypeCode(QStringLiteral("1234567"), QStringLiteral("Vollalarm"), QString(), QString())}));
        st.writeList<SearchCode>(QStringLiteral("e.tmp"), records<SearchCode>({SearchCode(QStringLiteral("Stichwort:"), 1)}));
        st.writeList<AdressCode>(QStringLiteral("a.tmp"),
            records<AdressCode>({AdressCode(QStringLiteral("Hstr."), QStringLiteral("Hauptstraße"), false)}));
        st.writeList<BinCode>(QStringLiteral("g.tmp"),
            records<BinCode>({BinCode(QStringLiteral("ELW"), QStringLiteral("Einsatzleitung"))}));
        st.writeList<BinCode>(QStringLiteral("f.tmp"), records<BinCode>({BinCode(QStringLiteral("LF"), QStringLiteral("LF 10"))}));
        for (const QString& f : listFiles)
            original.insert(f, st.read(f));
        original.insert(QStringLiteral("settings.txt"), st.read(QStringLiteral("settings.txt")));
        bool ok = false;
        keys = parsed(original.value(QStringLiteral("settings.txt")), &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(keys.at(kPrefix + QStringLiteral("firstStart")), QStringLiteral("false"));
    }

    void restore(const Station& st) const
    {
        for (auto it = original.begin(); it != original.end(); ++it)
            st.write(it.key(), it.value());
    }

    // Every file whole: settings readable with every key that is not the migration's, each
    // list readable, the lists no start rewrites unchanged to the byte, and the group and
    // vehicle lists either unchanged or kept under a new name.
    void expectWhole(const Station& st, const std::string& when) const
    {
        SCOPED_TRACE(when);
        bool ok = false;
        const auto now = parsed(st.read(QStringLiteral("settings.txt")), &ok);
        ASSERT_TRUE(ok) << "settings.txt unreadable";
        for (const auto& [k, v] : keys) {
            if (kMigrated.contains(k.mid(kPrefix.size())))
                continue;
            const auto it = now.find(k);
            ASSERT_NE(it, now.end()) << "lost key " << k.toStdString();
            EXPECT_EQ(it->second, v) << k.toStdString();
        }
        for (const char* name : {"t.tmp", "r.tmp", "e.tmp", "a.tmp", "k.tmp"})
            EXPECT_EQ(st.read(QString::fromLatin1(name)), original.value(QString::fromLatin1(name))) << name;
        EXPECT_NO_THROW(st.readList<TypeCode>(QStringLiteral("t.tmp")));
        for (const QString& name : {QStringLiteral("g.tmp"), QStringLiteral("f.tmp")}) {
            if (st.exists(name)) {
                EXPECT_NO_THROW(st.readList<BinCode>(name)) << name.toStdString();
            }
            bool kept = false;
            for (const QString& f : QDir(st.dir()).entryList({name + QStringLiteral("*")}, QDir::Files))
                kept = kept || st.read(f) == original.value(name);
            EXPECT_TRUE(kept) << name.toStdString() << " lost";
        }
    }

    QMap<QString, QByteArray> original;
    PropertiesFormat::Table keys;
};

TEST_F(KillWhileWriting, RandomKillsThenARestartLoseNothing)
{
    ASSERT_NO_FATAL_FAILURE(prepare());

    // How long the start takes here, undisturbed (it ends by itself: no display), and when
    // the migration begins.
    qint64 whole = 0;
    qint64 migration = 0;
    {
        Station st;
        restore(st);
        QElapsedTimer t;
        t.start();
        const qint64 launched = QDateTime::currentMSecsSinceEpoch();
        Program p(st, {});
        ASSERT_TRUE(p.finishedWithZero(60000)) << p.output().toStdString();
        whole = std::max<qint64>(t.elapsed(), 20);
        const auto begun = logLines(st, QStringLiteral("auf Version 10075 gewechselt"));
        ASSERT_EQ(begun.size(), 1u);
        migration = std::clamp<qint64>(begun[0].ms - launched, 0, whole);
        expectWhole(st, "after an undisturbed start");
    }

    // Kill points: every other one anywhere in the start, the rest around the migration's
    // writes. Where the migration was cut shows in the files.
    QRandomGenerator random(20261218);
    int cut = 0; // runs killed after the migration began and before it ended
    constexpr int runs = 60;
    for (int i = 0; i < runs; ++i) {
        Station st;
        restore(st);
        const int killAfterMs = i % 2 ? random.bounded(int(whole) + 1)
                                      : int(std::max<qint64>(0, migration - 10)) + random.bounded(40);
        {
            Program p(st, {});
            QThread::msleep(static_cast<unsigned long>(killAfterMs));
            p.kill();
        }
        const std::string when = "killed after " + std::to_string(killAfterMs) + " ms of " + std::to_string(whole);
        expectWhole(st, when);
        bool ok = false;
        const auto now = parsed(st.read(QStringLiteral("settings.txt")), &ok);
        const bool begun = now.find(kPrefix + QStringLiteral("msgSep")) == now.end();
        const bool done = now.find(kPrefix + QStringLiteral("agVersion")) != now.end()
            && now.at(kPrefix + QStringLiteral("agVersion")) == QStringLiteral("10075");
        cut += begun && !done;

        // Started again: a later start that finishes the migration.
        Program again(st, {});
        ASSERT_TRUE(again.finishedWithZero(60000)) << when << again.output().toStdString();
        expectWhole(st, when + ", then started again");
        const QString log = st.log();
        EXPECT_FALSE(log.contains(QStringLiteral("k.tmp gesichert als"))) << when << " made a new key";
        EXPECT_FALSE(log.contains(QStringLiteral("Erststart"))) << when;
        EXPECT_EQ(st.settings().value(QStringLiteral("agVersion")), QStringLiteral("10075")) << when;
        EXPECT_EQ(st.decrypt(st.settings().value(QStringLiteral("ecAccessKey"))), kKey) << when;
    }
    // Otherwise no kill hit the writing and the runs prove nothing.
    EXPECT_GE(cut, 1) << "no kill landed inside the migration; start took " << whole << " ms";
    std::printf("start %lld ms, migration from %lld ms; %d of %d kills landed inside it\n",
        static_cast<long long>(whole), static_cast<long long>(migration), cut, runs);
}

} // namespace

int main(int argc, char** argv)
{
    // The kill points are timed against one run of the start: a station's start would otherwise
    // run the program a second time first (without glibc's thread caches), and the loading of
    // both runs spreads the moment the migration begins wider than its window of kills.
    qputenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
