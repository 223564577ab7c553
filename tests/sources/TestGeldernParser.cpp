// The dispatch centre's XML alarm file: what each element gives, the failures that skip one
// record and those that refuse the file, hostile files (external entities, entity bombs, deep
// nesting), and the alarm as the service double receives it, sent on a thread of its own.
#include "MailTestKit.h"

#include "base/Sleeper.h"
#include "mailparse/GeldernParser.h"
#include "net/SentAlert.h"
#include "support/ServiceDouble.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <condition_variable>

using namespace MailTestKit;

// Global like GeldernAlarm itself, so that GoogleTest finds it by argument-dependent lookup when a
// comparison fails. The quotes make blanks at the ends visible, which matter here: an address such
// as 'G  Weg ' is an expected value.
inline void PrintTo(const GeldernAlarm& a, std::ostream* os)
{
    auto q = [](const QString& s) { return "'" + s.toStdString() + "'"; };
    *os << "{type " << q(a.type) << ", msg " << q(a.msg) << ", adress " << q(a.adress) << ", gruppe " << q(a.gruppe)
        << ", fhzg " << q(a.fhzg) << ", lat " << q(a.lat) << ", lon " << q(a.lon) << ", prio " << a.prio << "}";
}

namespace {

// Goes into Core::accessKey in the sending tests and is expected back, unchanged, in the query
// item "accesskey" of the request.
const QString kAccessKey = QStringLiteral("Xml-K3y-4711");

// Gives each test its own directory for XML files and a small set of vehicle and group codes, from
// which the names in the expected alarms come.
class GeldernTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // The order of this list counts: for the unit "DLK 23 LF" all three codes occur in the
        // text, yet the result is "LF 20", because LF is listed first. "RTW" has no entry and
        // therefore adds no vehicle.
        setNames(Core::fahrzeugCodes, {{"LF", "LF 20"}, {"DLK", "Drehleiter"}, {"23", "unbenutzt"}});
        setNames(Core::gruppeCodes, {{"Geldern 1", "LZ Geldern"}});
    }

    // Returns the path of the file written. A second call with the same name replaces the content,
    // so table rows can share "alarm.xml". The QFile is closed when it goes out of scope, so the
    // content is on disk before the caller hands the path to a parser.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Puts the fragment inside the declaration and the root element, so a row holds just the
    // records it is about. An empty result means that the whole file was refused, not that a
    // record was skipped.
    std::optional<GeldernAlarm> readXml(const QByteArray& body)
    {
        return GeldernParser::read(write("alarm.xml", "<?xml version=\"1.0\"?>\n<einsatzdaten>" + body + "</einsatzdaten>"));
    }
    static QString fixturePath(const char* name)
    {
        return TestSupport::sourceDir() + "/tests/fixtures/xml/" + name;
    }
    // Searches every level from Severe down to Finest, since leaked file content would be just as
    // wrong in a debug line as in a warning.
    bool anyLogContains(const QString& text) const
    {
        for (Level l : {Level::Severe, Level::Warning, Level::Info, Level::Config, Level::Fine, Level::Finer, Level::Finest})
            for (const QString& m : log->messages(l))
                if (m.contains(text))
                    return true;
        return false;
    }

    QTemporaryDir m_dir;
};

// Takes the values in the field order of GeldernAlarm: latitude comes before longitude, the
// reverse of the order in the XML point. UTF-8 literals keep umlauts and the sharp s intact.
GeldernAlarm alarm(const char* type, const char* msg, const char* adress, const char* gruppe, const char* fhzg,
                   const char* lat, const char* lon, bool prio = false)
{
    return {QString::fromUtf8(type), QString::fromUtf8(msg), QString::fromUtf8(adress), QString::fromUtf8(gruppe),
            QString::fromUtf8(fhzg), QString::fromUtf8(lat), QString::fromUtf8(lon), prio};
}

TEST_F(GeldernTest, Fixture)
{
    const auto a = GeldernParser::read(fixturePath("alarm.xml"));
    ASSERT_TRUE(a);
    // "LZ Geldern" is expected twice: names are joined with commas and a repeated group is not
    // dropped.
    EXPECT_EQ(*a, alarm("B3 Brand Wohnhaus", "Rauch aus Dach<br>Objekt: Kita Sonnenschein",
                        "Geldern Kapellen Hauptstraße 12", "LZ Geldern,LZ Geldern", "LF 20,Drehleiter", "51.456",
                        "6.123", true));
    EXPECT_TRUE(log->has(Level::Fine, "vehiclefound: LF"));
    EXPECT_TRUE(log->has(Level::Fine, "additional vehicle: DLK"));
    EXPECT_TRUE(log->has(Level::Fine, "grfound: Geldern 1"));
    EXPECT_TRUE(log->has(Level::Fine, "opta: Christoph 9"));
    EXPECT_TRUE(log->has(Level::Warning, "length 0 !!1111"));
}

// Each row is one small file. Together they show how far a failure reaches: a bad record leaves a
// warning and may leave fields empty, but the file is still accepted and other records still
// count.
TEST_F(GeldernTest, Records)
{
    // The point names the longitude first: "POINT (6.1 51.4)" must give lat "51.4" and lon "6.1".
    const QByteArray place = "<einsatzort><ort>Geldern</ort><ortsteil>Walbeck</ortsteil><strasse>Weg</strasse>"
                             "<hausnummer>3</hausnummer><koordinaten>POINT (6.1 51.4)</koordinaten></einsatzort>";
    struct Row {
        const char* name;
        QByteArray xml;
        GeldernAlarm want;
        const char* logged; // a warning that starts so, or null
    };
    // Address parts are joined by single blanks even when empty: "G", "", "Weg" and "" give "G
    // Weg ", with two blanks in the middle and one at the end. An empty house number is accepted,
    // while a missing one fails the record before it changes anything, so the address and point of
    // the earlier record stay. A missing "diagnose" ends its record and the priority behind it is
    // not taken; a missing "besonderheit" still lets the priority through.
    const std::vector<Row> rows{
        {"priority 0", "<einsatz><diagnose>F1</diagnose><besonderheit/><sondersignal>0</sondersignal></einsatz>",
         alarm("F1", "", "", "", "", "", ""), nullptr},
        {"priority not a number", "<einsatz><diagnose>F1</diagnose><besonderheit/><sondersignal>ja</sondersignal></einsatz>",
         alarm("F1", "", "", "", "", "", ""), "sondersignal ist keine ganze Zahl"},
        {"no priority element", "<einsatz><diagnose>F1</diagnose><besonderheit>x</besonderheit></einsatz>",
         alarm("F1", "x", "", "", "", "", ""), nullptr},
        {"no diagnose: the record ends", "<einsatz><besonderheit>x</besonderheit><sondersignal>1</sondersignal></einsatz>",
         alarm("", "", "", "", "", "", ""), "Einsatz Fehler: "},
        {"no besonderheit", "<einsatz><diagnose>F1</diagnose><sondersignal>1</sondersignal></einsatz>",
         alarm("F1", "", "", "", "", "", "", true), "Besonderheit Leer?: "},
        {"a later record overwrites", "<einsatz><diagnose>F1</diagnose><besonderheit>a</besonderheit></einsatz>"
                                      "<einsatz><diagnose>F2</diagnose><besonderheit>b</besonderheit></einsatz>",
         alarm("F2", "b", "", "", "", "", ""), nullptr},
        {"an object name alone", "<einsatz><diagnose>F1</diagnose><besonderheit> </besonderheit></einsatz>"
                                 "<objekt><o_name>Schule</o_name></objekt>",
         alarm("F1", "Objekt: Schule", "", "", "", "", ""), nullptr},
        {"an empty object name fails", "<objekt><o_name/></objekt>", alarm("", "", "", "", "", "", ""), "Objekt Fehler: "},
        {"the place and its point", place, alarm("", "", "Geldern Walbeck Weg 3", "", "", "51.4", "6.1"), nullptr},
        {"an empty house number: a blank at the end",
         "<einsatzort><ort>G</ort><ortsteil/><strasse>Weg</strasse><hausnummer/><koordinaten>POINT (1 2)</koordinaten></einsatzort>",
         alarm("", "", "G  Weg ", "", "", "2", "1"), nullptr},
        {"no house number: the address and point stay",
         place + "<einsatzort><ort>G</ort><ortsteil/><strasse>Weg</strasse><koordinaten>POINT (1 2)</koordinaten></einsatzort>",
         alarm("", "", "Geldern Walbeck Weg 3", "", "", "51.4", "6.1"), "Adresse Fehler: "},
        {"a point without a blank",
         "<einsatzort><ort>G</ort><ortsteil/><strasse/><hausnummer/><koordinaten>POINT(6.1)</koordinaten></einsatzort>",
         alarm("", "", "G   ", "", "", "", ""), "Koordinaten ohne Leerzeichen"},
        {"one vehicle per unit, the first list entry",
         "<em><em_opta_gesprochen>DLK 23 LF</em_opta_gesprochen></em><em><em_opta_gesprochen>RTW</em_opta_gesprochen></em>",
         alarm("", "", "", "", "LF 20", "", ""), nullptr},
        {"a unit without a name", "<em/><em><em_opta_gesprochen>DLK</em_opta_gesprochen></em>",
         alarm("", "", "", "", "Drehleiter", "", ""), "F&G: "},
        {"a value that starts with an element fails",
         "<einsatz><diagnose><b>F1</b></diagnose><besonderheit>x</besonderheit></einsatz>", alarm("", "", "", "", "", "", ""),
         "Einsatz Fehler: "},
        {"comments and character data", "<einsatz><diagnose><![CDATA[B3]]> &amp; F1</diagnose><besonderheit>x</besonderheit></einsatz>",
         alarm("B3 & F1", "x", "", "", "", "", ""), nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The warnings are counted per row, so those of the previous row have to go first.
        log->clear();
        const auto a = readXml(r.xml);
        // Guards the dereference below. A refused file ends the whole test here, and later rows do
        // not run.
        ASSERT_TRUE(a);
        EXPECT_EQ(*a, r.want);
        // A copy, so that the constant warning can be taken out before counting. After that a row
        // with an expected text must have exactly one warning containing it, and a row without one
        // must have none.
        QStringList warnings = log->messages(Level::Warning);
        warnings.removeAll("length 0 !!1111"); // logged for every "besonderheit" with content
        if (r.logged)
            EXPECT_TRUE(warnings.size() == 1 && warnings.at(0).contains(r.logged)) << warnings.join('|').toStdString();
        else
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();
    }
}

TEST_F(GeldernTest, RefusedFiles)
{
    EXPECT_FALSE(GeldernParser::read(write("bad.xml", "<?xml version=\"1.0\"?>\n<einsatzdaten>\n<einsatz>\n</einsatzdaten>")));
    const QStringList w = log->messages(Level::Warning);
    // Has to be fatal, because the checks below index both entries: the first holds the position
    // and the file, the second starts with a blank.
    ASSERT_EQ(w.size(), 2);
    EXPECT_TRUE(w.at(0).startsWith("** Parsing error, line 4, uri file:///")) << w.at(0).toStdString();
    EXPECT_TRUE(w.at(0).endsWith("/bad.xml"));
    EXPECT_TRUE(w.at(1).startsWith(" ")) << w.at(1).toStdString();
    log->clear();
    // This file was never created: a file that cannot be read gives an empty result and a warning
    // of its own kind, without a parsing position.
    EXPECT_FALSE(GeldernParser::read(m_dir.filePath("fehlt.xml")));
    EXPECT_TRUE(log->hasStart(Level::Warning, "G: "));
    log->clear();
    EXPECT_FALSE(GeldernParser::read(write("undeclared.xml", "<einsatzdaten><einsatz><diagnose>&xxe;</diagnose></einsatz></einsatzdaten>")));
    EXPECT_TRUE(log->hasStart(Level::Warning, "** Parsing error, line 1"));
}

// No DTD is read: an external entity naming a real local file never brings its content in,
// and an entity bomb is never expanded.
TEST_F(GeldernTest, HostileFiles)
{
    // A readable file with a recognisable marker: if any of the three documents pulled it in, the
    // marker could show up in the log.
    const QString secret = write("secret.txt", "GEHEIM-4711");
    const QByteArray url = QUrl::fromLocalFile(secret).toEncoded();
    // Three ways to name the file: an entity used in the content, a parameter entity used inside
    // the DTD, and the DTD itself. The last two carry an ordinary record, so that it is the
    // DOCTYPE that gets them refused.
    const std::vector<std::pair<const char*, QByteArray>> files{
        {"external general entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE einsatzdaten [ <!ENTITY xxe SYSTEM \"" + url
                                        + "\"> ]>\n<einsatzdaten><einsatz><diagnose>&xxe;</diagnose>"
                                          "<besonderheit>&xxe;</besonderheit></einsatz></einsatzdaten>"},
        {"external parameter entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE einsatzdaten [ <!ENTITY % p SYSTEM \"" + url
                                          + "\"> %p; ]>\n<einsatzdaten><einsatz><diagnose>x</diagnose></einsatz></einsatzdaten>"},
        {"external DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE einsatzdaten SYSTEM \"" + url
                             + "\">\n<einsatzdaten><einsatz><diagnose>x</diagnose></einsatz></einsatzdaten>"},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        log->clear();
        // Uses the object instead of the static read(), so the path that also sends alarms is
        // covered as well.
        GeldernParser parser(write("hostile.xml", content));
        EXPECT_FALSE(parser.alarm());
        EXPECT_TRUE(log->hasStart(Level::Warning, "SAX: DOCTYPE ist nicht erlaubt"));
        EXPECT_FALSE(anyLogContains("GEHEIM"));
    }
    log->clear();
    EXPECT_FALSE(GeldernParser::read(fixturePath("billion-laughs.xml")));
    EXPECT_TRUE(log->hasStart(Level::Warning, "SAX: DOCTYPE ist nicht erlaubt"));
    EXPECT_FALSE(anyLogContains("lollollol"));

    // Nesting far deeper than any real file: read without recursion.
    const int depth = 200000;
    // The record sits below 200001 open elements, the root and 200000 unknown ones, in about 1.4
    // MB of text. It must still be found, so unknown elements around a record do not hide it.
    const QByteArray deep = "<einsatzdaten>" + QByteArray("<x>").repeated(depth)
                            + "<einsatz><diagnose>tief</diagnose><besonderheit/></einsatz>"
                            + QByteArray("</x>").repeated(depth) + "</einsatzdaten>";
    const auto a = GeldernParser::read(write("deep.xml", deep));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type, "tief");
}

// Holds every retry pause until the test opens it.
class GateSleeper : public Sleeper {
public:
    // Stands in for the real pause and ignores its length. Returns true once the gate is open and
    // false if the stop signal is raised. The wait wakes every 20 ms because raising the signal
    // does not notify this condition variable.
    bool sleep(Millis, const StopSignal& stop) override
    {
        std::unique_lock lock(m_mutex);
        // Counts arrivals and is never lowered, so waitForSleeper() also succeeds for a pause that
        // began before it was called.
        ++m_waiting;
        m_cv.notify_all();
        while (!m_open && !stop.isRaised())
            m_cv.wait_for(lock, std::chrono::milliseconds(20));
        // A raised stop signal wins even if the gate was opened at the same time.
        return !stop.isRaised();
    }
    Clock::time_point now() const override { return Clock::now(); }
    // Returns false if no pause has begun within the given milliseconds.
    bool waitForSleeper(int ms)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_waiting > 0; });
    }
    // The gate stays open: the pause being held ends, and later ones return at once.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    // Guards m_waiting and m_open, which the test thread and the sending thread share. Waiting on
    // m_cv releases it, so open() can get in while a pause is held.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_waiting = 0;
    bool m_open = false;
};

// Follows one alarm through a failed send, a held pause and a retry. The gate makes the steps
// between the two requests certain instead of a matter of timing.
TEST_F(GeldernTest, SentToTheServiceOnItsOwnThread)
{
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    Core::devMode.set("www");
    Core::serviceDomain.set(service.domain());
    Core::serviceCaFile.set(service.caFile());
    Core::accessKey.set(kAccessKey);
    Core::level.set(3);
    SentAlert::forgetEndpoint();
    // The first request is answered with 500, which is what brings about the pause and the second
    // request.
    ASSERT_TRUE(service.setReplies({ServiceReply::httpError(500)}));
    auto gate = std::make_shared<GateSleeper>();
    // Has to be in place before the parser exists, since the first send, and with it the pause,
    // may start right away.
    Sleeper::install(gate);

    StopSignal stop;
    {
        // Returns with the first send failed and its retry pending: the mail source is free.
        GeldernParser parser(fixturePath("alarm.xml"));
        ASSERT_TRUE(parser.alarm());
        EXPECT_TRUE(parser.prio);
        // Kept outside the block because the parser is destroyed at its end while the retry is
        // still pending; this signal is how the test ends the sending later.
        stop = parser.stopSignal();
    }
    // Once the pause has begun, the first request is complete and the second cannot have started,
    // so exactly one request must be there.
    ASSERT_TRUE(gate->waitForSleeper(20000));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).path, "/api/alarm");
    EXPECT_EQ(requests.at(0).queryItem("accesskey"), kAccessKey);
    // The form encoding turns blanks into "+", "<br>" into "%3Cbr%3E", the comma between names
    // into "%2C" and the sharp s into its two UTF-8 bytes "%C3%9F".
    EXPECT_EQ(QString::fromUtf8(requests.at(0).body),
              "type=B3+Brand+Wohnhaus&text=Rauch+aus+Dach%3Cbr%3EObjekt%3A+Kita+Sonnenschein"
              "&address=Geldern+Kapellen+Hauptstra%C3%9Fe+12&ric=LZ+Geldern%2CLZ+Geldern&vehicle=LF+20%2CDrehleiter"
              "&lat=51.456&long=6.123&priority=true&delay=1");

    gate->open();
    ASSERT_TRUE(service.waitForRequests(2, 20000));
    requests = service.requests();
    // The retry carries the same alarm but a new delay: 3 instead of the 1 of the first request.
    EXPECT_TRUE(QString::fromUtf8(requests.at(1).body).endsWith("&priority=true&delay=3"));
    // Raised before the gate is uninstalled, so that a send still under way is told to end first.
    stop.raise();
    Sleeper::install(nullptr);
    // The level is a process-wide setting and would otherwise stay at 3 for the tests that follow.
    Core::level.set(0);
}

// That nothing was sent cannot be waited for. A good file is therefore sent afterwards: had the
// refused one produced a request, the count or the first body would differ.
TEST_F(GeldernTest, NothingSentForARefusedFile)
{
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    Core::devMode.set("www");
    Core::serviceDomain.set(service.domain());
    Core::serviceCaFile.set(service.caFile());
    Core::accessKey.set(kAccessKey);
    Core::level.set(3);
    SentAlert::forgetEndpoint();
    {
        // Both elements are left open, so the file ends in the middle of a record.
        GeldernParser parser(write("alarm.xml", "<einsatzdaten><einsatz>"));
        EXPECT_FALSE(parser.alarm());
    }
    // A good file afterwards is the first and only request.
    GeldernParser good(fixturePath("alarm.xml"));
    ASSERT_TRUE(service.waitForRequests(1, 20000));
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_TRUE(QString::fromUtf8(service.requests().at(0).body).startsWith("type=B3+Brand+Wohnhaus&"));
    Core::level.set(0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The result must be returned: it is nonzero when a test failed, and that is how the caller of
    // the program learns of it.
    return RUN_ALL_TESTS();
}
