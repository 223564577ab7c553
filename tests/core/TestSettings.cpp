// The settings table and its fields: every key with its type, default, initial value and
// read step; the reading rules for each type, the keys as "settings.txt" spells them; reset,
// and changes carried to the GUI thread. Every test starts from the fields' initial values, so
// the tests run in any order.
#include "base/Core.h"
#include "base/SettingsBridge.h"
#include "prefs/FilePreferencesFactory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <thread>

namespace {

// Compares the settings table with a hand-written list of expected rows, then drives the fields
// through load, set, store and reset. The fields are static objects, so what one test leaves in
// them would reach the next; the fixture resets them on both sides of each test. open() writes a
// settings file, builds a store over it and hands the store's "net/velmor" node to SettingStore,
// the place that load(), loadAll() and store() work through. The tests therefore call open()
// before any of these three. get() and set() work on the value in memory, and the bridge test also
// needs the application object that main() creates.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // without a directory to write in.
        ASSERT_TRUE(dir.isValid());
        SettingsTable::resetToInitial();
    }
    void TearDown() override
    {
        // The node comes from `store`, which is destroyed with the fixture after this method.
        // Clearing it here means SettingStore lets go of the node while its store still lives.
        SettingStore::setNode(nullptr);
        SettingsTable::resetToInitial();
    }

    // A store over a file holding `lines`, made the program's node.
    void open(const QByteArray& lines)
    {
        QFile f(file());
        // ASSERT_TRUE needs a function returning void, and it leaves only open(), not the test
        // that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
        // QFile buffers what it writes; closing puts the bytes on disk before the factory is given
        // the same path.
        f.close();
        // On a repeated call the new factory is built first and then the old one is destroyed.
        // Until the next line runs, SettingStore still has the node of the old factory, so no
        // field may be loaded or stored between these two lines.
        store = std::make_unique<FilePreferencesFactory>(file());
        // The node path "net/velmor" corresponds to the key prefix "net.velmor." in the file: the
        // setting "city" is the line "net.velmor.city=...".
        SettingStore::setNode(store->userRoot()->node(QStringLiteral("net/velmor")));
    }
    // Gives the same path on every call within a test, which lets a second store be opened over
    // what the first one wrote.
    QString file() const { return dir.filePath(QStringLiteral("settings.txt")); }

    // Removes the directory and its contents when destroyed. Members are destroyed in reverse
    // order, so `store`, declared below, goes first, while its file still exists.
    QTemporaryDir dir;
    std::unique_ptr<FilePreferencesFactory> store;
};

using T = SettingType;
using R = SettingRead;

// One expected table entry, written out by hand so that a change to the table has to be repeated
// here. The default is what a read gives for an absent key, the initial value is what the field
// holds before any read: "emailDelay" has 60000 and 10000.
struct Row {
    const SettingBase* field;
    const char* key;
    SettingType type;
    // Compared with the default's QVariant turned into text, so booleans are written "true" or
    // "false" and numbers in plain decimal, such as "-1".
    const char* def;     // as stored text
    const char* initial; // as text; null: unset
    SettingRead readAt;
};

// A marker recognised by its address, not by its character: the table test compares pointers. Rows
// must name this constant; a literal "=" would count as an initial text.
const char* const same = "=";  // initial value = default

// The settings of the station with their keys, types, defaults and initial values, and the
// program's own three (service domain, its CA file, the map-link prefix of ILST3).
const std::vector<Row>& rows()
{
    // Built on the first call and kept for the whole run. The order of rows doesn't matter, since
    // the test looks fields up by key and compares the keys as sets, but a setting added to the
    // table needs a row here or those sets differ.
    static const std::vector<Row> table = {
        {&Core::firstStart, "firstStart", T::Bool, "true", same, R::OwnStep},
        {&Core::version, "agVersion", T::Int, "10075", same, R::OwnStep},
        {&Core::cmdLineModus, "Kommandozeilenmodus", T::Int, "1", same, R::AtStart},
        {&Core::authed, "authed", T::Bool, "false", same, R::AtStart},
        {&Core::level, "level", T::Int, "0", same, R::AtStart},
        {&Core::accessKey, "ecAccessKey", T::Text, "df", "Hier accesskey eingeben.", R::Encrypted},
        {&EmailReceiveSettings::mailUser, "ECmailUser", T::Text, "df", "benutzername", R::Encrypted},
        {&EmailReceiveSettings::mailPassword, "ECmailPassword", T::Text, "df", "blindtex", R::Encrypted},
        {&Core::devMode, "devMode", T::Text, "www", same, R::AtStart},
        {&Core::serviceDomain, "serviceDomain", T::Text, "telvor.example", same, R::AtStart},
        {&Core::serviceCaFile, "serviceCaFile", T::Text, "", same, R::AtStart},
        {&Core::helpHost, "helpHost", T::Text, "hilfe.telvor.example", same, R::AtStart},
        {&Core::proxy, "proxy", T::Text, "", same, R::AtStart},
        {&Core::proxyPort, "proxyPort", T::Text, "80", same, R::AtStart},
        {&Core::useProxy, "useProxy", T::Bool, "false", same, R::AtStart},
        {&Core::portLine, "portAktiv", T::Bool, "false", same, R::AtStart},
        {&Core::portLineText, "portText", T::Text, "Aktivieren", same, R::AtStart},
        {&Core::comPort, "ComPort", T::Text, "COM3", nullptr, R::AtStart},
        {&Core::deviceTyp, "deviceType", T::Int, "0", same, R::AtStart},
        {&Core::devPrintSP, "devPrintAll", T::Bool, "false", same, R::AtStart},
        {&Core::emailService, "emailSerice", T::Bool, "false", same, R::AtStart},
        {&Core::emailServiceText, "emailServiceText", T::Text, "Aktivieren", same, R::AtStart},
        {&Core::emailModell, "emailModell", T::Int, "1", same, R::AtStart},
        {&Core::emailDelay, "emailDelay", T::Int, "60000", "10000", R::AtStart},
        {&EmailReceiveSettings::mailHost, "mailPop3Host", T::Text, "E Mail Server Adresse eingeben.", "mailHost",
            R::AtStart},
        {&EmailReceiveSettings::mailStoreType, "mailStoreType", T::Text, "pop3", same, R::AtStart},
        {&EmailReceiveSettings::mailPort, "emailPort", T::Int, "105", "995", R::AtStart},
        {&Core::imapProtocol, "imapProtocol", T::Text, "imaps", same, R::AtStart},
        {&EmailReceiveSettings::allEmails, "AllEmails", T::Bool, "true", "false", R::AtStart},
        {&EmailReceiveSettings::alertSender, "alertSender", T::Text, "hier Absender eingeben", "", R::AtStart},
        {&EmailReceiveSettings::useAlertSender, "userAlertSender", T::Bool, "false", same, R::AtStart},
        {&EmailReceiveSettings::einsatzTitle, "einsatzTitle", T::Text, "Betreff", same, R::AtStart},
        {&EmailReceiveSettings::useEinsatzTitle, "UseTitle", T::Bool, "false", same, R::AtStart},
        {&EmailReceiveSettings::einsatzSeparator, "Separator", T::Text, "kein Separator", ",", R::AtStart},
        {&EmailReceiveSettings::useEinsatzSeparator, "UseSeparator", T::Bool, "false", same, R::AtStart},
        {&EmailReceiveSettings::emStandardstichwort, "emailStandardstichwort", T::Bool, "false", same, R::AtStart},
        {&EmailReceiveSettings::utf, "utf", T::Bool, "true", same, R::AtStart},
        {&EmailReceiveSettings::mapLinkPrefix, "mapLinkPrefix", T::Text, "https://maps.google.com", same,
            R::AtStart},
        {&Core::convertToUtm, "convertUTM", T::Bool, "false", same, R::AtStart},
        {&Core::filePath, "filepath", T::Text, "", same, R::AtStart},
        {&Core::fileReader, "fileReader", T::Bool, "false", same, R::AtStart},
        {&Core::standardType, "StandardType", T::Text, "Alarm!", same, R::AtStart},
        {&Core::textAndType, "TextAndType", T::Bool, "false", same, R::AtStart},
        {&Core::prioType, "priotyoe", T::Bool, "false", same, R::AtStart},
        {&Core::transferMode, "transferMode", T::Int, "1", same, R::AtStart},
        {&Core::useAdress, "useAdress", T::Bool, "false", same, R::AtStart},
        {&Core::concatAdress, "concatAdr", T::Bool, "false", same, R::AtStart},
        {&Core::city, "city", T::Text, "Musterstadt ", same, R::AtStart},
        {&Core::useCity, "useCity", T::Bool, "false", same, R::AtStart},
        {&Core::useRic, "useRic", T::Bool, "false", same, R::AtStart},
        {&Core::ricDom, "ricDom", T::Bool, "false", same, R::AtStart},
        {&Core::additionalGV, "additionalGV", T::Bool, "false", same, R::OwnStep},
        {&Core::suchModus, "suchModus", T::Int, "1", "0", R::AfterCommandLine},
        {&Core::cobraNull, "cobraNull", T::Bool, "false", same, R::AtStart},
        {&Core::msgSep, "msgSep", T::Text, "<br>", same, R::AfterCommandLine},
        {&Core::dmeMODE, "dmeMode", T::Int, "0", same, R::AtStart},
        {&Core::spSeparator, "SpSeparator", T::Text, ";", same, R::AtStart},
        {&Core::spSeparator1, "SpSeparator1", T::Text, ":", same, R::AtStart},
        {&Core::spPos1, "spPos1", T::Int, "3", same, R::AtStart},
        {&Core::spPos2, "spPos2", T::Int, "-1", same, R::AtStart},
        {&Core::spPos3, "spPos3", T::Int, "16", same, R::AtStart},
        {&Core::secondSeparator, "secondSeparator", T::Bool, "false", same, R::AfterCommandLine},
        {&Core::secondSeparatorRIC, "secondSeparatorRIC", T::Text, "blub", nullptr, R::WithSecondSeparator},
        {&Core::secondSpPos1, "secondSpPos1", T::Int, "0", "0", R::WithSecondSeparator},
        {&Core::secondSpPos2, "secondSpPos2", T::Int, "1", "0", R::WithSecondSeparator},
        {&Core::secondSpSeparator, "secondSpSeparator", T::Text, "/", nullptr, R::WithSecondSeparator},
        {&Core::secondSpSeparator1, "secondSpSeparator1", T::Text, "/", nullptr, R::WithSecondSeparator},
        {&AlarmPrinterSettings::print, "drucken", T::Bool, "false", same, R::AtStart},
        {&AlarmPrinterSettings::printPdf, "pdfDrucken", T::Bool, "false", same, R::AtStart},
        {&AlarmPrinterSettings::printer, "druckername", T::Text, "Druckername", same, R::AtStart},
        {&AlarmPrinterSettings::kopien, "druckerkopien", T::Int, "1", same, R::AtStart},
        {&AlarmPrinterSettings::fontSize, "druckerfontsize", T::Int, "18", same, R::AtStart},
        {&ListEditorSettings::alertcodesHeight, "alertcodesHeight", T::Int, "-1", same, R::ByWindow},
        {&ListEditorSettings::alertcodesWidth, "alertcodesWidth", T::Int, "270", same, R::ByWindow},
        {&ListEditorSettings::adressHeight, "adressHeight", T::Int, "-1", same, R::ByWindow},
        {&ListEditorSettings::adressWith, "adressWith", T::Int, "270", same, R::ByWindow},
    };
    return table;
}

// The field's value as stored text; secrets through their typed getter.
QVariant valueOf(const SettingBase& s)
{
    // value() gives an invalid variant for a secret, so comparing through it would say nothing
    // about the text. The cast is unchecked and relies on every secret being a text field, as the
    // three encrypted rows above are.
    if (s.isSecret())
        return static_cast<const TextField&>(s).get();
    return s.value();
}

// Gives the field a value other than its initial value (and, but for a boolean whose default
// and initial value differ, other than its default).
void change(SettingBase& s)
{
    // type() alone decides which class the field is cast to, with no check at run time, so a field
    // must report the type that matches its class.
    switch (s.type()) {
    case SettingType::Bool: {
        auto& b = static_cast<BoolSetting&>(s);
        // A boolean has only one other value. For "AllEmails", with default true and initial value
        // false, that other value is the default itself.
        b.set(!b.initialValue());
        break;
    }
    case SettingType::Int: {
        auto& i = static_cast<IntSetting&>(s);
        // Adding both values and an offset keeps the result away from each of them: "emailDelay"
        // becomes 60000 + 10000 + 4711 = 74711, and "alertcodesHeight" becomes -1 - 1 + 4711 =
        // 4709.
        i.set(i.defaultValue() + i.initialValue() + 4711);
        break;
    }
    case SettingType::Text: {
        auto& t = static_cast<TextField&>(s);
        // A non-empty suffix changes any text, including an empty one; a field with no initial
        // text ends up holding the suffix alone.
        t.set(t.initialValue() + QStringLiteral("~ge\u00e4ndert"));
        break;
    }
    }
}

} // namespace

// Checks in both directions: each expected row must be found in the table, and the final
// comparison of the key sets also catches a table entry that has no row.
TEST_F(SettingsTest, TableHoldsEveryKeyOnceWithTypeDefaultAndInitialValue)
{
    QSet<QString> keys;
    for (const SettingBase* s : SettingsTable::entries()) {
        // Checked before the insert because a set swallows duplicates; the comparison at the end
        // could not show a key that occurs twice.
        EXPECT_FALSE(keys.contains(s->keyText())) << "twice: " << s->key();
        keys.insert(s->keyText());
    }
    QSet<QString> expected;
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.key);
        expected.insert(QString::fromLatin1(r.key));
        const SettingBase* s = SettingsTable::find(QString::fromLatin1(r.key));
        // Compares addresses: the lookup must lead to the very static field the program uses, not
        // to another object with the same key. The assertion is fatal because the lines below
        // dereference the pointer.
        ASSERT_EQ(s, r.field);
        EXPECT_EQ(s->type(), r.type);
        EXPECT_EQ(s->readAt(), r.readAt);
        EXPECT_EQ(s->defaultVariant().toString().toStdString(), r.def);
        // Resolves the marker: a row with `same` is checked against its default text, a null
        // pointer stays null and takes the second branch.
        const char* initial = r.initial == same ? r.def : r.initial;
        if (initial) {
            EXPECT_EQ(s->initialVariant().toString().toStdString(), initial);
        } else {
            // Unset is not the same as empty: "ComPort" must have no initial value at all, while
            // "alertSender" goes through the branch above with an empty text.
            EXPECT_FALSE(s->initialVariant().isValid());
        }
        EXPECT_EQ(valueOf(*s), s->initialVariant()); // SetUp put every field back
        EXPECT_EQ(s->isSecret(), r.readAt == R::Encrypted);
    }
    EXPECT_EQ(keys, expected);
}

// What start-up's bulk read does: every key read at start takes its stored value, and only
// those; a secret's generic value never shows its clear text.
TEST_F(SettingsTest, LoadAtStartReadsEveryStartKeyAndNoOther)
{
    // The file gets a line for every key, including those that the bulk read must leave alone;
    // otherwise a field read at the wrong step could not be noticed.
    QByteArray lines;
    QMap<QString, QString> stored;
    for (const SettingBase* s : SettingsTable::entries()) {
        // operator[] inserts an empty entry and returns a reference to it, so the text set in the
        // switch is both written to the file and kept for the comparison after loading.
        QString& text = stored[s->keyText()];
        switch (s->type()) {
        case SettingType::Bool:
            // Each stored value differs from the default, so a read that fell back to the default
            // would fail: true is stored as "false", 60000 as "60011", "www" as "www-gelesen".
            text = s->defaultVariant().toBool() ? QStringLiteral("false") : QStringLiteral("true");
            break;
        case SettingType::Int:
            text = QString::number(s->defaultVariant().toInt() + 11);
            break;
        case SettingType::Text:
            text = s->defaultVariant().toString() + QStringLiteral("-gelesen");
            break;
        }
        // The line is put together without escaping. That works as long as no value holds a
        // backslash or starts with a blank, which would not be read back as written; the defaults
        // used here have neither.
        lines += "net.velmor." + s->keyText().toLatin1() + '=' + text.toLatin1() + '\n';
    }
    open(lines);
    SettingsTable::loadAll(SettingRead::AtStart);
    for (const SettingBase* s : SettingsTable::entries()) {
        SCOPED_TRACE(s->key());
        if (s->readAt() == SettingRead::AtStart) {
            EXPECT_EQ(s->value().toString(), stored.value(s->keyText()));
        } else {
            // A field with another read step must still hold its initial value. "suchModus" has
            // "12" in the file, 1 as default and 0 as initial value, so 0 shows that it was
            // neither read nor defaulted.
            EXPECT_EQ(valueOf(*s), s->initialVariant());
        }
        if (s->isSecret()) {
            EXPECT_FALSE(s->value().isValid());
        }
    }
}

TEST_F(SettingsTest, ResetRestoresEveryField)
{
    for (SettingBase* s : SettingsTable::entries())
        change(*s);
    // Makes sure that change() really moved every field; without this, the comparison after the
    // reset could pass for a field that had never left its initial value.
    for (const SettingBase* s : SettingsTable::entries())
        EXPECT_NE(valueOf(*s), s->initialVariant()) << s->key();

    SettingsTable::resetToInitial();
    for (const SettingBase* s : SettingsTable::entries())
        EXPECT_EQ(valueOf(*s), s->initialVariant()) << s->key();

    // The first reset put the fields back, so they are changed again to give the second one
    // something to undo. "emailDelay" goes from 10000 to 74711 and must then end at 60000.
    for (SettingBase* s : SettingsTable::entries())
        change(*s);
    SettingsTable::resetToDefaults();
    for (const SettingBase* s : SettingsTable::entries()) {
        SCOPED_TRACE(s->key());
        // Secrets are the exception to the reset to defaults: "ECmailUser" returns to its initial
        // "benutzername", not to the "df" in its default column.
        if (s->isSecret()) {
            EXPECT_EQ(valueOf(*s), s->initialVariant()); // "never stored": the placeholder
        } else {
            EXPECT_EQ(s->value(), s->defaultVariant());
        }
    }
}

// The authentication and the mailbox thread change settings the window shows: the change
// arrives on the GUI thread through the event loop, once per change, in order.
TEST_F(SettingsTest, ChangeOnAnotherThreadReachesAQueuedReceiverOnTheMainThread)
{
    // The store() calls on the other thread need a node to write to; the content of the file plays
    // no part here.
    open("");
    SettingsBridge* bridge = SettingsBridge::instance();
    // The premise of the test: main() creates the application object and runs the tests on the
    // same thread, and the bridge must belong to that thread too.
    ASSERT_EQ(bridge->thread(), QCoreApplication::instance()->thread());
    QCoreApplication::sendPostedEvents(); // what earlier changes left queued
    QObject receiver;
    QStringList keys;
    QList<QThread*> threads;
    // `receiver` is the context object: Qt runs the lambda on the thread that `receiver` belongs
    // to, so both lists are touched by this thread alone and need no lock. The connection ends
    // when `receiver` is destroyed.
    QObject::connect(bridge, &SettingsBridge::changed, &receiver, [&](const QString& key) {
        keys << key;
        threads << QThread::currentThread();
    });

    // Four calls make three changes, because the second write to `authed` finds the value already
    // there. Both store() and set() have to report a change, and a secret reports its key like any
    // other field.
    std::thread other([] {
        Core::emailServiceText.store(QStringLiteral("Deaktivieren"));
        Core::authed.store(true);
        Core::authed.set(true); // no change, no signal
        EmailReceiveSettings::mailPassword.set(QStringLiteral("geheim"));
    });
    // Joining first means that all changes have been made when the list is checked, so an empty
    // list proves delayed delivery and not a thread that was still busy.
    other.join();
    EXPECT_TRUE(keys.isEmpty()); // queued, not called on the changing thread

    // Runs the event loop in slices of up to 50 ms until three keys have arrived, and gives up
    // after 5 seconds so that a lost signal fails the test rather than hanging it.
    for (QDeadlineTimer deadline(5000); keys.size() < 3 && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more pass after the third key, so that a surplus signal, for instance from the repeated
    // write to `authed`, would still land in the list.
    QCoreApplication::processEvents();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("emailServiceText"), QStringLiteral("authed"),
                         QStringLiteral("ECmailPassword")}));
    for (QThread* t : threads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    EXPECT_EQ(Core::emailServiceText.get(), QStringLiteral("Deaktivieren"));
}

// Fields whose value before start-up differs from the getter's default: load() gives the
// default when the key is absent.
TEST_F(SettingsTest, AbsentKeysReadAsTheTableDefault)
{
    // These get() calls run before any file is opened and see the initial values that SetUp
    // restored.
    EXPECT_EQ(Core::emailDelay.get(), 10000);
    EXPECT_EQ(EmailReceiveSettings::mailPort.get(), 995);
    EXPECT_EQ(EmailReceiveSettings::mailHost.get(), QStringLiteral("mailHost"));
    EXPECT_EQ(EmailReceiveSettings::einsatzSeparator.get(), QStringLiteral(","));
    // Null, not merely empty: the port has no text until it is read.
    EXPECT_TRUE(Core::comPort.get().isNull());
    EXPECT_EQ(Core::suchModus.get(), 0);
    EXPECT_EQ(Core::secondSpPos2.get(), 0);
    EXPECT_EQ(Core::accessKey.get(), QStringLiteral("Hier accesskey eingeben."));
    // An empty file makes every key absent. From here on load() returns the value it read, so
    // `emailDelay` goes from 10000 to 60000 and `comPort` from unset to "COM3".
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
    // Hides the outer Row inside this test; the two types have nothing in common but the name.
    struct Row {
        const char* lines;
        std::function<QString()> read;
        const char* expected;
    };
    // The readers turn each result into text so that one table can hold all types. QString::number
    // writes a boolean as "1" or "0".
    auto port = [] { return QString::number(EmailReceiveSettings::mailPort.load()); };
    auto service = [] { return QString::number(Core::emailService.load()); };
    auto all = [] { return QString::number(EmailReceiveSettings::allEmails.load()); };
    auto spPos2 = [] { return QString::number(Core::spPos2.load()); };
    auto city = [] { return Core::city.load(); };
    auto devMode = [] { return Core::devMode.load(); };
    auto level = [] { return QString::number(Core::level.load()); };
    // A number that does not parse as a whole gives the default, 105 for the port, with no partial
    // result. A boolean accepts "true" and "false" in any case, and other words give the default:
    // "nein" leaves `allEmails` at 1, "yes" leaves `emailService` at 0. When a key occurs twice,
    // the later line wins.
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
        // Each row rewrites the file and opens a new store, so no line of an earlier row remains.
        // The fields need no reset in between, since load() takes either the file's value or the
        // default.
        open(r.lines);
        EXPECT_EQ(r.read(), QString::fromUtf8(r.expected)) << r.lines;
    }
}

// store() sets the field and writes the key under the program's prefix at once; a new store
// over the same file reads every type back unchanged.
TEST_F(SettingsTest, StoredFieldsReadBackFromTheFile)
{
    open("");
    // The texts are chosen for their awkward places: a blank at the end, a blank at the start, and
    // characters with a meaning in the file format next to letters outside ASCII.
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
    // The leading line break ties the key to the start of a line, and the closing one shows that
    // the final blank was kept and nothing follows it.
    EXPECT_TRUE(text.contains("\nnet.velmor.city=Musterstadt \n"));
    // A leading blank is written with a backslash; bare, it would be skipped as a blank around the
    // separator.
    EXPECT_TRUE(text.contains("\nnet.velmor.msgSep=\\ <br>\n"));
    EXPECT_TRUE(text.contains("\nnet.velmor.priotyoe=true\n"));
    EXPECT_TRUE(text.contains("\nnet.velmor.emailSerice=true\n"));
    EXPECT_TRUE(text.contains("\nnet.velmor.StandardType=Einsatz\\: Gro\\u00DFbrand \\u00E4\\#\\!\\=\\\\\n"));

    // set() changes only the value in memory and leaves the file alone, so the values found after
    // reopening can't be left over from the store() calls above.
    Core::city.set(QString());
    Core::msgSep.set(QString());
    Core::standardType.set(QString());
    Core::spPos2.set(0);
    Core::prioType.set(false);
    // The store is replaced by hand because open() would overwrite the file that is to be read
    // back.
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
    // Must exist before the tests run: the bridge test asks for the application's thread and
    // processes its events. It stays alive until RUN_ALL_TESTS has returned.
    QCoreApplication app(argc, argv); // the GUI thread of the bridge test
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
