// The configuration fields read from and written to "settings.txt": the reading rules for each
// type, the keys as the file spells them, and the table's defaults.
#include "base/Core.h"
#include "prefs/FilePreferencesFactory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { SettingStore::setNode(nullptr); }

    // A store over a file holding `lines`, made the program's node.
    void open(const QByteArray& lines)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
        f.close();
        store = std::make_unique<FilePreferencesFactory>(file());
        SettingStore::setNode(store->userRoot()->node(QStringLiteral("net/velmor")));
    }
    QString file() const { return dir.filePath(QStringLiteral("settings.txt")); }

    QTemporaryDir dir;
    std::unique_ptr<FilePreferencesFactory> store;
};

} // namespace

// Fields whose value before start-up differs from the getter's default: load() gives the
// default when the key is absent. Runs first, before other tests change the fields.
TEST_F(SettingsTest, AbsentKeysReadAsTheTableDefault)
{
    EXPECT_EQ(Core::emailDelay.get(), 10000);
    EXPECT_EQ(EmailReceiveSettings::mailPort.get(), 995);
    EXPECT_EQ(EmailReceiveSettings::mailHost.get(), QStringLiteral("mailHost"));
    EXPECT_EQ(EmailReceiveSettings::einsatzSeparator.get(), QStringLiteral(","));
    EXPECT_TRUE(Core::comPort.get().isNull());
    EXPECT_EQ(Core::suchModus.get(), 0);
    EXPECT_EQ(Core::secondSpPos2.get(), 0);
    EXPECT_EQ(Core::accessKey.get(), QStringLiteral("Hier accesskey eingeben."));
    open("");
    EXPECT_EQ(Core::emailDelay.load(), 60000);
    EXPECT_EQ(EmailReceiveSettings::mailPort.load(), 105);
    EXPECT_EQ(EmailReceiveSettings::mailHost.load(), QStringLiteral("E Mail Server Adresse eingeben."));
    EXPECT_EQ(EmailReceiveSettings::einsatzSeparator.load(), QStringLiteral("kein Separator"));
    EXPECT_EQ(EmailReceiveSettings::alertSender.load(), QStringLiteral("hier Absender eingeben"));
    EXPECT_EQ(Core::comPort.load(), QStringLiteral("COM3"));
    EXPECT_EQ(Core::suchModus.load(), 1);
    EXPECT_EQ(Core::secondSpPos2.load(), 1);
    EXPECT_EQ(Core::secondSeparatorRIC.load(), QStringLiteral("blub"));
    EXPECT_EQ(Core::msgSep.load(), QStringLiteral("<br>"));
    EXPECT_EQ(Core::spPos3.load(), 16);
    EXPECT_EQ(Core::proxyPort.load(), QStringLiteral("80"));
    EXPECT_TRUE(EmailReceiveSettings::utf.load());
}

// Each row: the file's line(s), then what one field reads from them.
TEST_F(SettingsTest, TypedReadsFollowTheReadingRules)
{
    struct Row {
        const char* lines;
        std::function<QString()> read;
        const char* expected;
    };
    auto port = [] { return QString::number(EmailReceiveSettings::mailPort.load()); };
    auto service = [] { return QString::number(Core::emailService.load()); };
    auto all = [] { return QString::number(EmailReceiveSettings::allEmails.load()); };
    auto spPos2 = [] { return QString::number(Core::spPos2.load()); };
    auto city = [] { return Core::city.load(); };
    auto devMode = [] { return Core::devMode.load(); };
    auto level = [] { return QString::number(Core::level.load()); };
    const std::vector<Row> rows = {
        {"net.velmor.emailPort=110\n", port, "110"},
        {"net.velmor.emailPort=abc\n", port, "105"},
        {"net.velmor.emailPort=995 \n", port, "105"},        // the trailing blank is part of the value
        {"net.velmor.emailPort = 995\n", port, "995"},       // blanks around the separator are not
        {"net.velmor.emailPort=+995\n", port, "995"},
        {"net.velmor.emailPort=0x1F\n", port, "105"},
        {"net.velmor.emailPort=99999999999\n", port, "105"}, // beyond 32 bits
        {"net.velmor.emailPort=\n", port, "105"},
        {"net.velmor.spPos2=-7\n", spPos2, "-7"},
        {"net.velmor.emailService=true\n", service, "0"},    // the key is spelled without the v
        {"net.velmor.emailSerice=TRUE\n", service, "1"},
        {"net.velmor.emailSerice=tRuE\n", service, "1"},
        {"net.velmor.emailSerice=yes\n", service, "0"},
        {"net.velmor.emailSerice=1\n", service, "0"},
        {"net.velmor.AllEmails=False\n", all, "0"},
        {"net.velmor.AllEmails=nein\n", all, "1"},
        {"", all, "1"},
        {"", city, "Musterstadt "},
        {"net.velmor.city=Hausen\\ \n", city, "Hausen "},
        {"net.velmor.devMode=\n", devMode, ""},               // a text is taken as it stands
        {"level=4\nnet.velmor.x.level=4\nnet.level=4\n", level, "0"}, // other nodes' keys
        {"net.velmor.level=4\nnet.velmor.level=2\n", level, "2"},
    };
    for (const Row& r : rows) {
        open(r.lines);
        EXPECT_EQ(r.read(), QString::fromUtf8(r.expected)) << r.lines;
    }
}

// store() sets the field and writes the key under the program's prefix at once; a new store
// over the same file reads every type back unchanged.
TEST_F(SettingsTest, StoredFieldsReadBackFromTheFile)
{
    open("");
    Core::city.store(QStringLiteral("Musterstadt "));
    Core::msgSep.store(QStringLiteral(" <br>"));
    Core::standardType.store(QStringLiteral("Einsatz: Gro\u00dfbrand \u00e4#!=\\"));
    Core::spPos2.store(-1);
    Core::prioType.store(true);
    Core::emailService.store(true);
    EXPECT_TRUE(Core::prioType.get());

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("\nnet.velmor.city=Musterstadt \n"));
    EXPECT_TRUE(text.contains("\nnet.velmor.msgSep=\\ <br>\n"));
    EXPECT_TRUE(text.contains("\nnet.velmor.priotyoe=true\n"));
    EXPECT_TRUE(text.contains("\nnet.velmor.emailSerice=true\n"));
    EXPECT_TRUE(text.contains("\nnet.velmor.StandardType=Einsatz\\: Gro\\u00DFbrand \\u00E4\\#\\!\\=\\\\\n"));

    Core::city.set(QString());
    Core::msgSep.set(QString());
    Core::standardType.set(QString());
    Core::spPos2.set(0);
    Core::prioType.set(false);
    store = std::make_unique<FilePreferencesFactory>(file());
    SettingStore::setNode(store->userRoot()->node(QStringLiteral("net/velmor")));
    EXPECT_EQ(Core::city.load(), QStringLiteral("Musterstadt "));
    EXPECT_EQ(Core::msgSep.load(), QStringLiteral(" <br>"));
    EXPECT_EQ(Core::standardType.load(), QStringLiteral("Einsatz: Gro\u00dfbrand \u00e4#!=\\"));
    EXPECT_EQ(Core::spPos2.load(), -1);
    EXPECT_TRUE(Core::prioType.load());
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
