// The one triage of the three mail sources: filters, the subject-only layout, the alarm form by
// layout and the no-alarm line, with what each source's profile does differently.
#include "MailTestKit.h"

#include "triage/MailTriage.h"

#include "alert/AlertParser.h"
#include "hooks/UiHooks.h"

using namespace MailTestKit;

namespace {

// Start of the no-alarm line; the sender, " Betreff: " and the subject follow it.
const QString kNoAlarm = QStringLiteral("E-Mail empfangen, die keinen Alarm auslöste, da kein Suchwort gefunden wurde. Von: ");

// What the triage passed to the alarm starter, reduced to the form of the alarm and the one text
// that tells its origin.
struct Started {
    bool structured;
    QString text; // pager text, or the keyword of a structured alarm
};

// Calls the triage directly with a made-up evaluation result and an alarm starter that just notes
// what it gets, so these tests need neither a mail source nor a service.
class TriageTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        // Both filters start switched off but with a text set, so a test turns one on with a
        // single flag.
        EmailReceive::useAlertSender.set(false);
        EmailReceive::alertSender.set(QStringLiteral("leitstelle"));
        EmailReceive::useEinsatzTitle.set(false);
        EmailReceive::einsatzTitle.set(QStringLiteral("Einsatz: "));
        // The hook holds a pointer to this fixture, so TearDown has to clear it before the fixture
        // is gone.
        UiHooks::ereignis.set([this](const QString& t) {
            std::lock_guard lock(m_mutex);
            events << t;
        });
    }
    void TearDown() override
    {
        UiHooks::ereignis.clear();
        MailTest::TearDown();
    }

    // One mail through `profile`; the evaluation yields `found`.
    void handle(const TriageProfile& profile, int model, const QString& sender, const QString& subject,
                const EmailResult& found)
    {
        Core::emailModell.set(model);
        // Everything noted is reset on each call, so a test can run many mails and check each one
        // alone.
        started.clear();
        evaluated = false;
        log->clear();
        events.clear();
        MailTriage::handle(
            profile, {sender, subject, QString()},
            [&](EmailResult& r) {
                // Stays false when a filter or the subject-only layout settles the mail before its
                // text is evaluated.
                evaluated = true;
                r = found;
            },
            [&](std::unique_ptr<AlertParser> a) {
                const Evaluation& f = a->fields();
                // A null cleanString marks an alarm built from single fields. isNull is used and
                // not isEmpty, so a pager text that is set but empty still counts as pager text.
                // The alarm is dropped at the end of this function without being run.
                started.push_back(f.cleanString.isNull() ? Started{true, f.mType} : Started{false, f.cleanString});
            });
    }

    std::vector<Started> started;
    bool evaluated = false;
    std::mutex m_mutex;
    QStringList events;
};

EmailResult alarm(const QString& type, const QString& message)
{
    EmailResult r;
    r.alert = true;
    r.mType = type;
    r.mMessage = message;
    return r;
}

// Holds the profile by reference, so its address still tells which source it is; the check for
// model 5 below compares it.
struct Source {
    const char* name;
    const TriageProfile& profile;
};
const Source pop3{"pop3", MailTriage::pop3};
const Source imap{"imap", MailTriage::imap};
const Source folder{"folder", MailTriage::folder};

TEST_F(TriageTest, AlarmFormByLayoutAndSource)
{
    struct Case {
        Source source;
        int model;
        bool structured;
        QString text;
    };
    // The expected text shows which part of the mail was used: "B3 " is the evaluated keyword, "F3
    // Brand" the evaluated message and "THL Wasser" the subject "Einsatz: THL Wasser" without the
    // title "Einsatz: ".
    const QList<Case> cases = {
        {pop3, MailModels::mDME_NACHRICHT_ZEILE, false, "F3 Brand"}, // pager text over POP3 only
        {imap, MailModels::mDME_NACHRICHT_ZEILE, true, "B3 "},
        {folder, MailModels::mDME_NACHRICHT_ZEILE, true, "B3 "},
        {pop3, MailModels::mDME_ALLES, false, "F3 Brand"},
        {imap, MailModels::mDME_NACHRICHT, false, "F3 Brand"},
        {folder, MailModels::mDME_NACHRICHT, false, "F3 Brand"},
        {pop3, MailModels::mERFURT, true, "THL Wasser"}, // the subject less the title
        {imap, MailModels::mERFURT, true, "THL Wasser"},
        {folder, MailModels::mERFURT, true, "B3 "},
        {imap, MailModels::mILST1, true, "B3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source.name) + " model " + std::to_string(c.model));
        handle(c.source.profile, c.model, "ils@leitstelle", "Einsatz: THL Wasser", alarm("B3 ", "F3 Brand"));
        // Has to be an ASSERT, because the lines below read the first element.
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].structured, c.structured);
        EXPECT_EQ(started[0].text, c.text);
        EXPECT_TRUE(log->has(Level::Fine, QStringLiteral("Started Email AlertParser on new thread")));
    }
}

TEST_F(TriageTest, FiltersAndTheNoAlarmLine)
{
    const QString noAlarm = kNoAlarm + QStringLiteral("spam@x Betreff: Einsatz: B3");
    EmailReceive::useAlertSender.set(true);
    // The folder shares the POP3 wording of the filter messages, "POP" included, and logs the
    // no-alarm line after them as well.
    for (const Source& s : {pop3, folder}) {
        SCOPED_TRACE(s.name);
        // The evaluation would yield an alarm, so an empty list of started alarms can only come
        // from the filter.
        handle(s.profile, MailModels::mILST1, "spam@x", "Einsatz: B3", alarm("B3 ", ""));
        EXPECT_FALSE(evaluated);
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(log->has(Level::Info, QStringLiteral("POP Alarm nicht ausgelöst da E-Mailabsender spam@x nicht "
                                                         "leitstelle enthält.")));
        EXPECT_TRUE(log->has(Level::Info, noAlarm));
    }
    handle(MailTriage::imap, MailModels::mILST1, "spam@x", "Einsatz: B3", alarm("B3 ", ""));
    EXPECT_FALSE(evaluated);
    EXPECT_TRUE(log->has(Level::Info, QStringLiteral("E-Mail: Alarm wurde nicht ausgelöst da der Absender spam@x "
                                                     "nicht leitstelle enthielt.")));
    // After a rejected sender IMAP leaves out the no-alarm line at both levels it could appear on.
    EXPECT_FALSE(log->has(Level::Info, noAlarm));
    EXPECT_FALSE(log->has(Level::Fine, noAlarm));

    // The sender filter goes off again so that the subject filter alone can reject this mail:
    // "Einsatz: B3" does not contain "Alarm".
    EmailReceive::useAlertSender.set(false);
    EmailReceive::useEinsatzTitle.set(true);
    EmailReceive::einsatzTitle.set(QStringLiteral("Alarm"));
    handle(MailTriage::pop3, MailModels::mILST1, "spam@x", "Einsatz: B3", alarm("B3 ", ""));
    EXPECT_FALSE(evaluated);
    EXPECT_TRUE(log->has(Level::Info, QStringLiteral("POP Alarm nicht ausgelöst da E-Mailbetreff Einsatz: B3 nicht "
                                                     "Alarm enthält.")));

    // Model 5 sends the subject; POP3 and the folder then also log the no-alarm line.
    EmailReceive::useEinsatzTitle.set(false);
    for (const Source& s : {pop3, imap, folder}) {
        SCOPED_TRACE(s.name);
        // The result passed here has no alert set, yet an alarm starts: this layout takes the
        // subject and leaves the text alone.
        handle(s.profile, MailModels::mDME_BETREFF, "spam@x", "Einsatz: B3", EmailResult());
        EXPECT_FALSE(evaluated);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_FALSE(started[0].structured);
        EXPECT_EQ(started[0].text, QStringLiteral("Einsatz: B3"));
        // Compares two truth values: the line must be there for POP3 and the folder and missing
        // for IMAP.
        EXPECT_EQ(log->has(Level::Info, noAlarm), &s.profile != &MailTriage::imap);
    }

    // Nothing found: IMAP reports it as an event; model 14 stays quiet in the mailbox only.
    handle(MailTriage::imap, MailModels::mILST1, "spam@x", "Einsatz: B3", EmailResult());
    EXPECT_TRUE(evaluated);
    EXPECT_TRUE(log->has(Level::Fine, noAlarm));
    // The same text goes to the event hook and to the log at level Fine, whereas the other two
    // sources log it at Info.
    EXPECT_EQ(events, QStringList{noAlarm});
    for (const Source& s : {pop3, imap}) {
        handle(s.profile, MailModels::mGELDERN, "spam@x", "Einsatz: B3", EmailResult());
        EXPECT_FALSE(log->has(Level::Info, noAlarm) || log->has(Level::Fine, noAlarm)) << s.name;
    }
    // The folder has no exception for this model, so the line appears; it goes to the log and not
    // to the event hook.
    handle(MailTriage::folder, MailModels::mGELDERN, "spam@x", "Einsatz: B3", EmailResult());
    EXPECT_TRUE(log->has(Level::Info, noAlarm));
    EXPECT_TRUE(events.isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The exit code tells the caller whether any test failed.
    return RUN_ALL_TESTS();
}
