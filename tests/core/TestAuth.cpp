// The authentication against the HTTPS double: the level markers and their order, several
// reply lines, "true" without a marker, a refused key, what is stored in "settings.txt", what
// the window is told, and that the access key reaches no log line.
#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/Auth.h"
#include "prefs/FilePreferences.h"
#include "prefs/FilePreferencesFactory.h"
#include "support/ServiceFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString kKey = QStringLiteral("Auth-K3y_0815");
const QString okPrefix = QStringLiteral("Erfolgreich freigeschaltet: Sie können ");
const QString failed = QStringLiteral("Fehler beim authentifizieren! Falscher AccessKey?");

// Joins a list with " | " so that one comparison checks content, order and count. A list with the
// single entry "a" gives "a" and so equals the plain text, while a second entry would give "a | b"
// and fail.
std::string s(const QString& t) { return t.toStdString(); }
std::string s(const QStringList& t) { return t.join(QStringLiteral(" | ")).toStdString(); }

class AuthTest : public ServiceTest {
protected:
    static void TearDownTestSuite()
    {
        ServiceTest::TearDownTestSuite();
        SettingStore::setNode(nullptr);
    }

    // Also called by hand for each row of EachMarkerGrantsItsLevel, on the same fixture object. It
    // therefore has to reset all that an earlier row left in memory. The file in dir is not reset
    // and carries over from row to row.
    void SetUp() override
    {
        ServiceTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<FilePreferencesFactory>(dir.filePath(QStringLiteral("settings.txt")));
        SettingStore::setNode(store->userRoot()->node(QStringLiteral("/net/velmor")));
        // set() changes only the value in memory, store() also writes it to the file. Transfer
        // mode starts at 3 so that a switch to 1 can be told from no change.
        Core::accessKey.set(kKey);
        Core::authed.set(false);
        Core::level.set(0);
        Core::transferMode.set(3);
        capture->clear();
        dialogs.clear();
        buttons.clear();
        switchedAt.clear();
        // The hooks capture this and may be called from the thread that Auth::start() creates,
        // hence the lock in each of them and their removal in TearDown.
        UiHooks::messageBox.set([this](const QString& text, const QString&) {
            std::lock_guard lock(m);
            dialogs << text;
        });
        UiHooks::authButtonText.set([this](const QString& text) {
            std::lock_guard lock(m);
            buttons << text;
        });
        // Records the level at the moment of the call, which shows that the new level was in place
        // before the controls were switched.
        UiHooks::enableFunctions.set([this] {
            std::lock_guard lock(m);
            switchedAt << Core::level.get();
        });
    }
    // Takes the hooks and the settings node away while the fixture still exists: the hooks write
    // to its members, and the node comes from store, which is destroyed with it.
    void TearDown() override
    {
        UiHooks::messageBox.clear();
        UiHooks::authButtonText.clear();
        UiHooks::enableFunctions.clear();
        SettingStore::setNode(nullptr);
        // The key never reaches a log line, whatever the case did.
        EXPECT_FALSE(capture->anyContains(kKey)) << s(capture->messages());
    }

    // Runs one authentication against `reply`.
    void authenticate(const ServiceReply& reply)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. run() is called
        // directly here, so its results can be checked as soon as authenticate() returns.
        ASSERT_TRUE(service().setReplies({reply}));
        Auth().run();
    }
    // The stored keys, read afresh from the file.
    QString stored(const QString& key)
    {
        // A second factory on the same file sees what was really written, not what store holds in
        // memory. The default is a null string, so a key that was never stored can be recognised
        // with isNull().
        FilePreferencesFactory fresh(dir.filePath(QStringLiteral("settings.txt")));
        return fresh.userRoot()->node(QStringLiteral("/net/velmor"))->get(key, QString());
    }
    ScopedLogCapture capture;
    // Declared before store and so destroyed after it: the directory is removed only once the
    // preferences working in it are gone.
    QTemporaryDir dir;
    std::unique_ptr<FilePreferencesFactory> store;
    // Guards dialogs, buttons and switchedAt. Tests that call run() on their own thread read the
    // lists without it.
    std::mutex m;
    QStringList dialogs, buttons;
    QList<int> switchedAt;
};

// One reply and what it must lead to. `can` is the part of the dialog text that follows okPrefix.
// It holds UTF-8 bytes and has to go through fromUtf8(), or the "ß" would not compare equal.
struct MarkerRow {
    QByteArray reply;
    int level;
    const char* can;
    const char* button;
};

TEST_F(AuthTest, EachMarkerGrantsItsLevel)
{
    const QList<MarkerRow> rows = {
        {"{\"success\":true,\"type\":\"alarmtransmitterPlain\"}", 1,
            "auschließlich einen Alarm ohne Informationen versenden.", "1 keine Details"},
        {"{\"success\":true,\"type\":\"alarmtransmitterType\"}", 2,
            "auschließlich einen Alarm mit Einsatzstichwort versenden.", "2 E.Stichwort"},
        {"{\"success\":true,\"type\":\"alarmtransmitterText\"}", 3,
            "einen Alarm mit Einsatzstichwort, Einsatzort und der Einsatzmitteilung versenden.", "3 Vollzugriff"},
        {"{\"success\":true,\"type\":\"alarmtransmitterCentral\"}", 4, "einen Alarm mit Leitstellenniveau versenden",
            "4 Leitstelle"},
        // Table order decides, not the order in the line.
        {"true alarmtransmitterCentral alarmtransmitterPlain", 1,
            "auschließlich einen Alarm ohne Informationen versenden.", "1 keine Details"},
    };
    for (const MarkerRow& row : rows) {
        SCOPED_TRACE(row.reply.toStdString());
        // The framework has already called SetUp() once before the first row and will call
        // TearDown() once more after the last, so both must stand repeated calls.
        SetUp();
        authenticate(ServiceReply::text(row.reply));

        EXPECT_TRUE(Core::authed.get());
        EXPECT_EQ(Core::level.get(), row.level);
        EXPECT_EQ(s(stored(QStringLiteral("authed"))), "true");
        EXPECT_EQ(s(stored(QStringLiteral("level"))), std::to_string(row.level));
        EXPECT_EQ(s(dialogs), s(okPrefix + QString::fromUtf8(row.can)));
        EXPECT_EQ(s(buttons), row.button);
        EXPECT_EQ(switchedAt, QList<int>{row.level});
        EXPECT_EQ(s(capture->messages(Level::Info)), s(QStringLiteral("Erfolgreich authentifiziert: ") + QString::number(row.level)));
        // Below level 2 only a tone alarm: transfer mode 1 in memory, the stored one untouched.
        EXPECT_EQ(Core::transferMode.get(), row.level < 2 ? 1 : 3);
        EXPECT_TRUE(stored(QStringLiteral("transferMode")).isNull());

        const auto reqs = service().requests();
        // Must stay an ASSERT, because the at(0) calls below need an entry.
        ASSERT_EQ(reqs.size(), 1);
        EXPECT_EQ(s(reqs.at(0).method), "GET");
        EXPECT_EQ(s(reqs.at(0).path), "/api/alarmtransmitter-authentication");
        EXPECT_EQ(s(reqs.at(0).queryItem(QStringLiteral("accesskey"))), s(kKey));
        // Only the start of the header is compared, which leaves the port after the colon open.
        EXPECT_TRUE(reqs.at(0).header(QStringLiteral("Host")).startsWith(QStringLiteral("www.localhost:")));
        // The logged address ends at "accesskey=", although the request checked above did carry
        // the key.
        EXPECT_EQ(s(capture->messages(Level::Fine).first()),
            s(QStringLiteral("Authing: https://www.") + service().domain()
                + QStringLiteral("/api/alarmtransmitter-authentication?accesskey=")));
        // Runs the search for the key in the log once for each row, before the next SetUp() clears
        // the captured lines.
        TearDown();
    }
}

// A marker does not end the reading. The first line sets level 2 and the second level 4, each with
// its own dialog, button text and switching of the controls. Level 4 is what remains in memory and
// in the file.
TEST_F(AuthTest, EveryMarkerLineCountsAndTheLastDecides)
{
    authenticate(ServiceReply::text("{\"success\":true,\"type\":\"alarmtransmitterType\"}\n"
                                    "{\"success\":true,\"type\":\"alarmtransmitterCentral\"}\n",
        200, true));
    EXPECT_EQ(Core::level.get(), 4);
    EXPECT_EQ(s(stored(QStringLiteral("level"))), "4");
    EXPECT_EQ(dialogs.size(), 2);
    EXPECT_EQ(s(buttons), s(QStringList{QStringLiteral("2 E.Stichwort"), QStringLiteral("4 Leitstelle")}));
    EXPECT_EQ(switchedAt, (QList<int>{2, 4}));
}

TEST_F(AuthTest, TrueWithoutMarkerClearsTheFlagInMemoryOnlyAndStops)
{
    // store() puts "true" and "3" into the file first. Only then can the test show that run()
    // resets authed in memory and leaves the file as it was.
    Core::authed.store(true);
    Core::level.store(3);
    authenticate(ServiceReply::text("{\"success\":true}\n{\"success\":true,\"type\":\"alarmtransmitterText\"}\n"));
    EXPECT_FALSE(Core::authed.get());
    EXPECT_EQ(Core::level.get(), 3);
    EXPECT_EQ(s(stored(QStringLiteral("authed"))), "true");
    EXPECT_EQ(s(stored(QStringLiteral("level"))), "3");
    EXPECT_EQ(s(capture->messages(Level::Warning)), "Auth: unbekanntes level");
    // The second line is not read.
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_TRUE(buttons.isEmpty());
    EXPECT_EQ(capture->messages(Level::Fine).filter(QStringLiteral("Serverantwort")).size(), 1);
}

// An earlier grant outlasts a refusal: authed and level keep their values in memory and in the
// file. The second half starts from the state the first one left, so it checks this twice over.
TEST_F(AuthTest, RefusedKeyChangesNothing)
{
    Core::authed.store(true);
    Core::level.store(2);
    // The service's answer to a wrong key ...
    authenticate(ServiceReply::text("{\"success\":false}"));
    EXPECT_EQ(s(dialogs), s(failed));
    EXPECT_EQ(s(capture->messages(Level::Severe)), "Authing: error! true not found in server reply");
    EXPECT_TRUE(Core::authed.get());
    EXPECT_EQ(Core::level.get(), 2);
    EXPECT_EQ(s(stored(QStringLiteral("level"))), "2");
    EXPECT_TRUE(buttons.isEmpty());

    // ... and an error status: the same dialog, then the failure at warning.
    dialogs.clear();
    // Without clearing both records, the dialog of the first refusal would be counted again in the
    // exact comparison below.
    capture->clear();
    authenticate(ServiceReply::httpError(403, "forbidden"));
    EXPECT_EQ(s(dialogs), s(failed));
    const QStringList warnings = capture->messages(Level::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.at(0).startsWith(QStringLiteral("Auth: IOE "))) << s(warnings);
    EXPECT_TRUE(warnings.at(0).contains(QStringLiteral("403")));
    EXPECT_TRUE(Core::authed.get());
    EXPECT_EQ(s(stored(QStringLiteral("authed"))), "true");
    EXPECT_EQ(s(stored(QStringLiteral("level"))), "2");
}

TEST_F(AuthTest, AddressIsBuiltFromDevModeAndRefusesForeignHosts)
{
    // devMode takes the place of "www" in front of the domain.
    Core::devMode.set(QStringLiteral("test"));
    authenticate(ServiceReply::text("true alarmtransmitterText"));
    ASSERT_EQ(service().requests().size(), 1);
    EXPECT_TRUE(service().requests().at(0).header(QStringLiteral("Host")).startsWith(QStringLiteral("test.localhost:")));

    // A devMode that would move the key to another host is a malformed address: no request.
    service().clearRequests();
    dialogs.clear();
    capture->clear();
    // Put in front of the domain, this value would end the host name at the slash, giving the host
    // "evil.example" with the path "/x" and the rest, key included, as the query.
    Core::devMode.set(QStringLiteral("evil.example/x?"));
    // Called without authenticate(), since no request is expected and so no reply is needed.
    Auth().run();
    EXPECT_TRUE(service().requests().isEmpty());
    const QStringList severe = capture->messages(Level::Severe);
    ASSERT_EQ(severe.size(), 1);
    EXPECT_TRUE(severe.at(0).startsWith(QStringLiteral("Auth: MalinformedURLe: "))) << s(severe);
    // Unlike a refused key, a malformed address is only logged and opens no dialog.
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(AuthTest, StartRunsOnAThreadOfItsOwn)
{
    ASSERT_TRUE(service().setReplies({ServiceReply::text("true alarmtransmitterType")}));
    Auth::start();
    // Shows only that the request arrived. The reply may still be in work on the other thread, so
    // level cannot be checked yet.
    ASSERT_TRUE(service().waitForRequests(1, 10000));
    // The controls are switched last; wait for that before the hooks go away.
    auto switched = [this] {
        std::lock_guard lock(m);
        return !switchedAt.isEmpty();
    };
    // Waits at most 500 times 10 ms, about five seconds, and then lets the ASSERT below report the
    // failure.
    for (int i = 0; i < 500 && !switched(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(switched());
    EXPECT_EQ(Core::level.get(), 2);
    QThread::msleep(50); // let the thread leave run()
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
