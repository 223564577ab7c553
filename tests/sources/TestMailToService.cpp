// From mail text to the alarm service: the evaluator's result handed over the way the mailbox
// receivers do (pager text for the DME layouts, the seven fields for every other one), run by
// the alarm evaluator and received by the HTTPS double.
#include "MailTestKit.h"

#include "alert/AlertParser.h"
#include "mail/EmailReceive.h"
#include "net/SentAlert.h"
#include "support/ServiceDouble.h"

using namespace MailTestKit;

namespace {

const QString kAccessKey = QStringLiteral("Mail-K3y-0815");

// One double for all tests, created on first use and kept until the process ends. A failed start
// is reported here once; after that the isRunning check in SetUp stops each test before it sends
// anything.
ServiceDouble& service()
{
    static ServiceDouble* const d = [] {
        auto* s = new ServiceDouble;
        if (!s->start())
            ADD_FAILURE() << "double: " << s->errorString().toStdString();
        return s;
    }();
    return *d;
}

class MailToServiceTest : public MailTest {
protected:
    void SetUp() override
    {
        // The base goes first, so that the settings below are not overwritten by its own.
        MailTest::SetUp();
        ServiceDouble& s = service();
        ASSERT_TRUE(s.isRunning());
        Core::devMode.set("www");
        Core::serviceDomain.set(s.domain());
        Core::serviceCaFile.set(s.caFile());
        Core::accessKey.set(kAccessKey);
        SentAlert::forgetEndpoint();
        s.setReplies({});
        // The double outlives each test, and receive() expects exactly one request, so those of
        // the test before must go.
        s.clearRequests();
        Core::level.set(3);
        Core::transferMode.set(1);
        Core::dmeMODE.set(Core::DME_BERLIN);
        Core::standardType.set("Alarm!");
        Core::textAndType.set(false);
        Core::useAdress.set(false);
        // A keyword left from another test would change the type and group of the next post.
        Core::alertCodes.clear();
        Core::adressCodes.clear();
    }
    void TearDown() override
    {
        Core::alertCodes.clear();
        Core::level.set(0);
        MailTest::TearDown();
    }

    // The receiver's hand-over after one mail: the post the double received, or "" for none.
    QString receive(int model, const QString& text)
    {
        EmailResult result;
        // The parser is not passed the layout; it reads it from this setting, which therefore has
        // to be in place first.
        Core::emailModell.set(model);
        EmailReceive::parser(text, result);
        // A null string stands for "no alarm", which callers can tell from an empty body with
        // isNull().
        if (!result.alert)
            return QString();
        // These three layouts fill the message alone, so it goes out as pager text and the
        // evaluator has to find keyword and address in it.
        const bool pagerText = model == EmailReceive::mDME_NACHRICHT || model == EmailReceive::mDME_ALLES
                               || model == EmailReceive::mDME_NACHRICHT_ZEILE;
        auto alert = pagerText ? std::make_unique<AlertParser>(result.mMessage, true)
                               : std::make_unique<AlertParser>(true, result.mType, result.mMessage, result.mAdress,
                                                               result.mGruppe, result.mFhzg, result.mLat, result.mLong);
        // Cleared before the run: an alarm still leaning on the parser's result would lose its
        // fields in the post.
        result.clear();
        alert->run();
        // Waits up to ten seconds for the post; the size check below then catches a second one.
        EXPECT_TRUE(service().waitForRequests(1, 10000));
        const auto requests = service().requests();
        EXPECT_EQ(requests.size(), 1);
        if (requests.isEmpty())
            return QString();
        EXPECT_EQ(requests.at(0).path, "/api/alarm");
        EXPECT_EQ(requests.at(0).queryItem("accesskey"), kAccessKey);
        return QString::fromUtf8(requests.at(0).body);
    }
};

// Builds one entry for Core::alertCodes: the code looked for, the name sent as type and the groups
// sent as ric.
std::shared_ptr<const TypeCode> keyword(const char* code, const char* name, const char* groups = "")
{
    return std::make_shared<const TypeCode>(QString::fromUtf8(code), QString::fromUtf8(name),
                                            QString::fromUtf8(groups), QString());
}

TEST_F(MailToServiceTest, LabelLinesAsFields)
{
    setWords({{"Stichwort:", 1}, {"Ort:", 2}, {"Meldung:", 3}, {"Einheiten:", 5}, {"Koordinaten:", 10}});
    setNames(Core::fahrzeugCodes, {{"LF", "LF 20"}, {"DLK", "Drehleiter"}});
    // "type=Brand+3" and "ric=Zug+1" in the post come from this entry.
    Core::alertCodes.replace({keyword("B3", "Brand 3", "Zug 1")});
    EXPECT_EQ(receive(EmailReceive::mILST3, fixture("ilst3/alarm.txt")),
              "type=Brand+3&text=+Rauch+aus+Fenster+&address=+Hauptstr.+12+&ric=Zug+1"
              "&vehicle=LF+20%2CDrehleiter&lat=50.6548&long=7.7674&delay=0");
}

TEST_F(MailToServiceTest, FixedLinesWithUtmCoordinates)
{
    setWords({{"1", 1}, {"2", 2}, {"3", 3}, {"4", 8}, {"5", 9}});
    setNames(Core::gruppeCodes, {{"FW1", "Feuerwehr 1"}});
    Core::convertToUtm.set(true);
    // FW1 is found by the search over the whole text and sent as "Feuerwehr 1", yet it also stays
    // in the message. The body is form-encoded UTF-8, so Ö appears as %C3%96 and a blank as "+".
    EXPECT_EQ(receive(EmailReceive::mFESTEZEILE, "THL 1\r\nAm Markt 3\r\nÖlspur FW1\r\n412870.06\r\n5612163.3\r\n"),
              "type=THL+1+&text=%C3%96lspur+FW1&address=Am+Markt+3+&ric=Feuerwehr+1&lat=50.6548&long=7.7674&delay=0");
}

TEST_F(MailToServiceTest, OneLineAsFields)
{
    setWords({{"STW:", 1}, {"ORT:", 2}, {"MEL:", 3}});
    // "Hauptstr 5" is sent as "Hauptstraße 5", whereas "Hauptstr. 12" with its dot goes out
    // unchanged in LabelLinesAsFields. Fields without a value are left out of the body.
    EXPECT_EQ(receive(EmailReceive::mEINE_ZEILE, "STW: F3 ORT: Hauptstr 5 MEL: Brand"),
              "type=+F3++&text=+Brand&address=+Hauptstra%C3%9Fe+5++&delay=0");
}

TEST_F(MailToServiceTest, DmeLinesAsPagerText)
{
    setWords({{"2", SearchCode::scNACHRICHT}});
    Core::alertCodes.replace({keyword("F3:", "Feuer 3", "G3")});
    EXPECT_EQ(receive(EmailReceive::mDME_NACHRICHT_ZEILE, "Alarm der Leitstelle\nF3:Hauptstr 5\nEnde"),
              "type=Feuer+3&text=F3%3AHauptstr+5&address=Hauptstra%C3%9Fe+5&ric=G3&delay=0");
}

TEST_F(MailToServiceTest, NoAlertNoPost)
{
    setWords({{"Stichwort:", 1}});
    // No label of the list occurs in the mail, so the parser leaves alert false and receive()
    // returns before it builds an alarm.
    EXPECT_TRUE(receive(EmailReceive::mILST1, "Guten Tag\nOrt: Weg 1").isNull());
    EXPECT_TRUE(service().requests().isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Hands the test outcome to the caller as the exit code.
    return RUN_ALL_TESTS();
}
