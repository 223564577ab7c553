// The serial port end to end: socat pseudo-terminal pairs play the decoders, the HTTPS double
// plays the alarm service.
#include "serial/ReadSerialComm.h"
#include "serial/SerialPortProvider.h"

#include "base/Core.h"
#include "base/Sleeper.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/HttpClient.h"
#include "net/SentAlert.h"
#include "support/FakeSleeper.h"
#include "support/PtyPair.h"
#include "support/ServiceDouble.h"
#include "support/serial/ListedSerialPorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("S3rial-K3y-0815");

// Gathers what the program logs and shows. The reader works on a thread of its own, so records
// arrive while the test looks at them; each access takes the lock, and the getters hand out copies
// that stay valid after it is released.
class Capture : public LogHandler {
public:
    void publish(const LogRecord& r) override
    {
        std::lock_guard lock(m);
        logs.push_back(r);
    }
    void boxText(const QString& t)
    {
        std::lock_guard lock(m);
        boxes << t;
    }
    void eventText(const QString& t)
    {
        std::lock_guard lock(m);
        events << t;
    }
    // A level picks exactly that level, not that one and above: messages(Level::Warning) leaves
    // out Severe records. Level::All turns the filter off.
    QStringList messages(Level level = Level::All)
    {
        std::lock_guard lock(m);
        QStringList out;
        for (const auto& r : logs)
            if (level == Level::All || r.level == level)
                out << r.message;
        return out;
    }
    QStringList shownBoxes()
    {
        std::lock_guard lock(m);
        return boxes;
    }
    QStringList shownEvents()
    {
        std::lock_guard lock(m);
        return events;
    }
    // Waits until a record with that message was logged.
    bool waitFor(const QString& message, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // messages() holds the lock only while it copies, so the reader can log during the sleeps.
        // The text is looked for before the clock is checked, so a record that is already there
        // counts even with a time-out of 0. The whole message must match, not a part of it.
        while (!messages().contains(message)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void clear()
    {
        std::lock_guard lock(m);
        logs.clear();
        boxes.clear();
        events.clear();
    }

private:
    // Guards the three lists below.
    std::mutex m;
    std::vector<LogRecord> logs;
    QStringList boxes;
    QStringList events;
};

// Both stand at file scope so that the hook lambdas, which capture nothing, can reach them. The
// suite creates the double and deletes it again.
ServiceDouble* service = nullptr;
std::shared_ptr<Capture> capture;

// Spells out bytes that a plain C string could not carry or would cut short: "00" gives one zero
// byte, and "414C41524D20E4" gives "ALARM " followed by the single byte E4.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// The line speed the program set on its end of the pair.
speed_t speedOf(const QString& path)
{
    // Line settings belong to the terminal device, not to one descriptor, so a second open sees
    // what the program set. O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY
    // keeps the line from becoming the controlling terminal.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    const bool ok = fd >= 0 && ::tcgetattr(fd, &tio) == 0;
    if (fd >= 0)
        ::close(fd);
    // B0 stands for a failed query; it equals neither of the speeds the tests expect.
    return ok ? ::cfgetospeed(&tio) : B0;
}

// A port whose second read fails: the I/O error a pulled USB adapter gives.
class FailingPort : public SerialPort {
public:
    FailingPort() : SerialPort(QStringLiteral("/dev/ttyGone"), TypeSerial) {}
    // Closes while this class's overrides are still in place; from the base destructor a virtual
    // call would no longer reach them.
    ~FailingPort() override { close(); }
    void setLineParameters(int, int, int, Parity) override {}

protected:
    int readSome(char* buffer, int, int) override
    {
        // The first read hands over a single byte, so the error meets a reader that has already
        // begun to receive. Every later read throws.
        if (m_reads++ == 0) {
            buffer[0] = 'A';
            return 1;
        }
        throw SerialPortError(QStringLiteral("read from /dev/ttyGone: Input/output error"));
    }
    void wakeRead() override {}
    void writeAll(const QByteArray&) override {}
    void closeDevice() override {}

private:
    int m_reads = 0;
};

class FailingPorts : public SerialPortProvider {
public:
    QList<SerialPortInfo> list() override { return {{QStringLiteral("/dev/ttyGone"), SerialPort::TypeSerial}}; }
    SerialPortInfo identify(const QString& name) override { return {name, SerialPort::TypeSerial}; }
    bool isOwned(const SerialPortInfo&) override { return false; }
    std::unique_ptr<SerialPort> open(const SerialPortInfo&, const QString&, int) override
    {
        // Each open gives a fresh port whose read count starts at 0, so a reopened line would
        // again deliver one byte before it fails.
        return std::make_unique<FailingPort>();
    }
};

// This process's threads by id, and how often one of them was switched to.
QStringList threadIds()
{
    QStringList ids;
    // Each thread of the process has a directory here, named by its thread id.
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids << tid;
    return ids;
}

// The entries are links, some of them to pipes and sockets, which QDir lists only with the System
// filter. The descriptor used for the listing may be counted too, but equally in each call, so
// only a comparison of two counts means something.
qsizetype openFds() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); }

long long wakeUps(const QString& tid)
{
    QFile f(QStringLiteral("/proc/self/task/") + tid + QStringLiteral("/status"));
    // A thread that has ended has no status file any more; -1 tells that apart from a count.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long long n = 0;
    // Two lines match, the voluntary and the nonvoluntary switches, and both are added: 12 and 3
    // give 15. The sum runs from the start of the thread, so callers compare two readings.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains("ctxt_switches:"))
            n += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return n;
}

// Settings, hooks, port provider and connection are global to the process, so SetUp puts each back
// to a known state and TearDown ends the reader before it takes them away. A test connects, plays
// bytes into the pseudo-terminal, then checks the requests at the double and the texts in the
// capture. The double and the log handler last for the whole suite, the terminal pair for one
// test.
class SerialEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        service = new ServiceDouble;
        ASSERT_TRUE(service->start()) << service->errorString().toStdString();
        capture = std::make_shared<Capture>();
        Core::logger()->addHandler(capture);
        Core::logger()->setLevel(Level::All);
    }
    static void TearDownTestSuite()
    {
        Core::logger()->removeHandler(capture);
        delete service;
        service = nullptr;
    }

    void SetUp() override
    {
        // Comes first because a suite setup that stopped early leaves the capture unset, and it is
        // used further down.
        ASSERT_TRUE(service && service->isRunning());
        Core::devMode.set(QStringLiteral("www"));
        Core::serviceDomain.set(service->domain());
        Core::serviceCaFile.set(service->caFile());
        Core::accessKey.set(kKey);
        Core::level.set(4);
        Core::devPrintSP.set(false);
        HttpClient::setTimeouts(5000, 10000);
        SentAlert::forgetEndpoint();
        // The empty list replaces replies that an earlier test has set, such as the refusal and
        // the hang of RelayRetriesRunBesideTheReader.
        ASSERT_TRUE(service->setReplies({}));
        ASSERT_TRUE(service->clearRequests());
        capture->clear();
        UiHooks::messageBox.set([](const QString& t, const QString&) { capture->boxText(t); });
        UiHooks::ereignis.set([](const QString& t) { capture->eventText(t); });
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        // The pair gets its name only when it starts, so the port list can be filled only after
        // that.
        usePorts({{pty.port(), SerialPort::TypeSerial}});
    }

    void TearDown() override
    {
        Core::portLine.set(false);
        ReadSerialComm::disconnect();
        // The reader has to be gone before the provider, the sleeper and the hooks are reset
        // below, since it could still be using them. The wait also keeps it from running on into
        // the next test.
        EXPECT_TRUE(ReadSerialComm::waitForReaderEnd(5000));
        pty.stop();
        SerialPortProvider::install(nullptr);
        Sleeper::install(nullptr);
        UiHooks::messageBox.clear();
        UiHooks::ereignis.clear();
    }

    static void usePorts(QList<SerialPortInfo> ports)
    {
        SerialPortProvider::install(std::make_shared<ListedSerialPorts>(std::move(ports)));
    }

    void connectAs(int deviceType)
    {
        // connect() is given nothing but the port name, so the device type and the switch must be
        // in Core before the call.
        Core::deviceTyp.set(deviceType);
        Core::portLine.set(true);
        // The object lives only for this statement. The reading goes on after it, which is why the
        // tests stop it through the static disconnect().
        ReadSerialComm().connect(pty.port());
    }

    // Each chunk as a read of its own.
    void play(const QList<QByteArray>& chunks)
    {
        for (const auto& c : chunks) {
            // A failed assertion in a helper leaves only the helper. The calling test runs on and
            // fails at its next wait.
            ASSERT_TRUE(pty.send(c));
            // Without the pause, chunks could run together and reach the reader as one read.
            PtyPair::pause();
        }
    }

    static QList<ServiceRequest> requestsAfter(int ms)
    {
        // waitForRequests shows that enough requests came; this fixed wait gives surplus ones time
        // to show up, so that an exact count means something.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return service->requests();
    }

    PtyPair pty;
};

} // namespace

TEST_F(SerialEndToEnd, DisconnectBeforeAnyConnectOnlyLogs)
{
    ReadSerialComm::disconnect();
    // The whole log is compared, so any further message would fail the test as well.
    EXPECT_EQ(capture->messages(), (QStringList{QStringLiteral("1"),
                                       QStringLiteral("cmdLine soll beendet werden, aber commPort = null")}));
}

TEST_F(SerialEndToEnd, EachDeviceTypePostsItsEvaluatedAlarm)
{
    // The texts carry a zero byte and the Latin-1 byte E4 to show that both survive the way: E4
    // becomes ä, which is C3 A4 in UTF-8 and so %C3%A4 in the form, while the zero byte becomes
    // %00. Lengths are given explicitly because a zero byte would end a C string. The polarion
    // case sends a line with a lone "x" first, which must not appear in the text.
    const struct {
        const char* name;
        int type;
        QList<QByteArray> chunks;
        QByteArray textInPost; // form-encoded, as the double receives it
        QString event;
        QString logLine;
        // Empty where the closing message is not checked.
        QString endLine;
    } cases[] = {
        {"swissphone", 1, {QByteArray("Brand\0Halle 3", 13), hex("0D"), hex("0A"), hex("00")}, "text=Brand%00Halle+3",
            QStringLiteral("Schnittelle SP: Alarm wird ausgelöst."),
            QStringLiteral("SP Alarm an AlertParser gegangen: ") + QString::fromUtf8("Brand\0Halle 3\r\n", 15),
            QStringLiteral("SP: Schnittstelle geschlossen.")},
        {"oelmann", 2, {hex("3C"), QByteArray("Feuer\0B\xe4r", 9), hex("0D"), hex("0A"), hex("03")},
            "text=Feuer%00B%C3%A4r", QStringLiteral("Schnittelle OE: Alarm wird ausgelöst."),
            QStringLiteral("OE Alarm an AlertParser gegangen: ") + QString::fromUtf8("Feuer\0Bär", 10),
            QStringLiteral("OE: Schnittstelle geschlossen.")},
        {"polarion", 3,
            {hex("0D"), hex("0A"), hex("0D"), hex("0A"), hex("78"), hex("0D"), hex("0A"), hex("414C41524D20E4"),
                hex("0D"), hex("0A")},
            "text=ALARM+%C3%A4", QStringLiteral("Schnittelle SP: Alarm wird ausgelöst."),
            QStringLiteral("SP Alarm an AlertParser gegangen: ") + QString::fromUtf8("ALARM ä"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one double and one capture, so both are emptied before the connect;
        // otherwise the texts and the request of the case before would count here too.
        ASSERT_TRUE(service->clearRequests());
        capture->clear();
        connectAs(c.type);
        play(c.chunks);
        ASSERT_TRUE(service->waitForRequests(1, 10000)) << capture->messages().join(u'\n').toStdString();
        const auto posted = requestsAfter(300);
        ASSERT_EQ(posted.size(), 1);
        EXPECT_TRUE(posted[0].body.contains(c.textInPost)) << posted[0].body.toStdString();
        EXPECT_EQ(posted[0].queryItem(QStringLiteral("accesskey")), kKey);
        EXPECT_TRUE(capture->shownEvents().contains(c.event));
        EXPECT_TRUE(capture->messages().contains(c.logLine));

        Core::portLine.set(false);
        ReadSerialComm::disconnect();
        // The next case opens the same port, so this reader has to have let go of it first.
        EXPECT_TRUE(ReadSerialComm::waitForReaderEnd(2000));
        if (!c.endLine.isEmpty()) {
            EXPECT_TRUE(capture->messages(Level::Info).contains(c.endLine));
        }
        EXPECT_TRUE(capture->shownBoxes().isEmpty()) << capture->shownBoxes().join(u'\n').toStdString();
    }
}

TEST_F(SerialEndToEnd, LineSpeedAndStartBytesPerDeviceType)
{
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        connectAs(type);
        // Asks for one byte more than the five start bytes, so a sixth would spoil the comparison.
        // For the other types the call is there to show that nothing comes within 600 ms.
        const QByteArray written = pty.receive(6, 600);
        if (type == 3) {
            // The length is explicit because the three zero bytes at the end would otherwise be
            // lost.
            EXPECT_EQ(written, QByteArray("\x6f\x6d\x00\x00\x00", 5));
            EXPECT_EQ(speedOf(pty.port()), B38400);
        } else {
            EXPECT_TRUE(written.isEmpty()) << written.toHex().toStdString();
            EXPECT_EQ(speedOf(pty.port()), B9600);
        }
        Core::portLine.set(false);
        ReadSerialComm::disconnect();
        ASSERT_TRUE(ReadSerialComm::waitForReaderEnd(2000));
    }
}

TEST_F(SerialEndToEnd, RelaySendsToneOnlyForExactlyOneAndPauses)
{
    // With the fake in place the 15 s pause after a contact is noted instead of waited out, so the
    // test can go straight on to the next bytes.
    auto sleeper = std::make_shared<FakeSleeper>();
    Sleeper::install(sleeper);
    connectAs(0);
    play({QByteArray("1")});
    ASSERT_TRUE(service->waitForRequests(1, 10000));
    ASSERT_TRUE(capture->waitFor(QStringLiteral("Schnittelle K: Alarm  wird ausgelöst."), 2000));
    EXPECT_EQ(service->requests().at(0).body, QByteArray("delay=0"));
    const auto pauses = sleeper->pauses();
    // Other pauses may be noted as well; only the one of 15 s has to be among them.
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), std::chrono::milliseconds(15000)), pauses.end());

    play({QByteArray("1\r\n"), QByteArray("11"), QByteArray("0")});
    // None of the three reads is exactly the one byte "1": the first has a line end after it, the
    // second has two digits, the third is another digit. The count therefore stays at the 1 from
    // before.
    EXPECT_EQ(requestsAfter(500).size(), 1);

    // Still reading after all that: the next contact is sent again.
    play({QByteArray("1")});
    ASSERT_TRUE(service->waitForRequests(2, 10000));
    EXPECT_EQ(service->requests().at(1).body, QByteArray("delay=0"));
}

TEST_F(SerialEndToEnd, RelayRetriesRunBesideTheReader)
{
    // The direct send is refused; the repeater's first try hangs. A second contact meanwhile
    // must still be read and sent.
    ASSERT_TRUE(service->setReplies({ServiceReply::text("false"), ServiceReply::hang(3000)}));
    connectAs(0);
    play({QByteArray("1")});
    ASSERT_TRUE(service->waitForRequests(2, 10000));
    play({QByteArray("1")});
    // The limit of 2.5 s is shorter than the 3 s hang, so the third request can only arrive in
    // time if the reader works while the repeater is still stuck.
    ASSERT_TRUE(service->waitForRequests(3, 2500)) << "the relay was not read while the repeater retried";
    // The repeater goes on after its hung try and gets through.
    ASSERT_TRUE(service->waitForRequests(4, 15000));
    const auto r = service->requests();
    EXPECT_EQ(r.at(0).body, QByteArray("delay=0"));
    // The body tells the two senders apart: "delay=0" is the direct send, "B-Tonruf" the repeater.
    // The order is thus direct, repeater, direct, repeater.
    EXPECT_TRUE(r.at(1).body.contains("B-Tonruf")) << r.at(1).body.toStdString();
    EXPECT_EQ(r.at(2).body, QByteArray("delay=0"));
    EXPECT_TRUE(r.at(3).body.contains("B-Tonruf")) << r.at(3).body.toStdString();
    // The second contact went through directly, so it must bring no repeats of its own: two
    // contacts and two tries of the repeater make 4.
    EXPECT_EQ(requestsAfter(500).size(), 4);
}

TEST_F(SerialEndToEnd, RelayPauseEndsAtDisconnect)
{
    connectAs(0);
    play({QByteArray("1")});
    ASSERT_TRUE(service->waitForRequests(1, 10000));
    ASSERT_TRUE(capture->waitFor(QStringLiteral("Schnittelle K: Alarm  wird ausgelöst."), 2000));
    // Now in the 15 s pause on the real clock.
    const auto before = std::chrono::steady_clock::now();
    Core::portLine.set(false);
    ReadSerialComm::disconnect();
    // The limit of 3 s is well below the 15 s pause, so a reader that slept it out would fail
    // here.
    ASSERT_TRUE(ReadSerialComm::waitForReaderEnd(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    // Only the start of the message is fixed, so the records are searched by prefix.
    bool e11 = false;
    for (const auto& m : capture->messages(Level::Severe))
        e11 = e11 || m.startsWith(QStringLiteral("e11 "));
    EXPECT_TRUE(e11);
    EXPECT_TRUE(capture->messages(Level::Info).contains(QStringLiteral("Binäre Schnittstelle geschlossen.")));
}

TEST_F(SerialEndToEnd, PeerHangingUpMidMessageRaisesNothing)
{
    for (int type : {1, 2, 3}) {
        SCOPED_TRACE(type);
        capture->clear();
        connectAs(type);
        // The message breaks off after the CR, before its end is complete, so no alarm may come of
        // it.
        play({hex("0D"), hex("0A"), hex("0D"), hex("0A"), QByteArray("Halbe Meldung"), hex("0D")});
        // Closing the pair is the hang-up. It comes while the reader is connected and the switch
        // is still on.
        pty.stop();
        // The reader notices the hang-up by itself and waits for the line to come back.
        EXPECT_TRUE(capture->waitFor(QStringLiteral("Serielle Schnittstelle ") + pty.port()
                                         + QStringLiteral(" getrennt; sie wird wieder geöffnet, sobald sie da ist."),
                                     3000));
        EXPECT_TRUE(requestsAfter(300).isEmpty());
        EXPECT_TRUE(capture->shownBoxes().isEmpty()) << capture->shownBoxes().join(u'\n').toStdString();
        // Switched off meanwhile: the waiting ends at once.
        const auto before = std::chrono::steady_clock::now();
        Core::portLine.set(false);
        ReadSerialComm::disconnect();
        EXPECT_TRUE(ReadSerialComm::waitForReaderEnd(3000));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
        ASSERT_TRUE(pty.start());
        // The new pair may have another name, so the port list is built again before the next type
        // connects.
        usePorts({{pty.port(), SerialPort::TypeSerial}});
    }
}

// The decoder's line unplugged and plugged in again under the same name: the reader opens it
// again, set up as before (the Polarion Box gets its start bytes again), and reads on.
TEST_F(SerialEndToEnd, LineThatComesBackIsOpenedAgain)
{
    connectAs(3);
    // Entry 7 is the alarm text, which later rounds replace; the entries around it are the
    // framing.
    const QList<QByteArray> alarm = {hex("0D"), hex("0A"), hex("0D"), hex("0A"), hex("78"), hex("0D"), hex("0A"),
                                     QByteArray("ALARM 1"), hex("0D"), hex("0A")};
    // Takes the start bytes of the first opening off the line, so those read in a later round can
    // only come from a reopening.
    EXPECT_EQ(pty.receive(5, 1000), QByteArray("om\0\0\0", 5));
    play(alarm);
    ASSERT_TRUE(service->waitForRequests(1, 10000));

    // The round is also the number of requests expected by then: the first alarm was number 1, so
    // round 2 waits for two.
    for (int round = 2; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(pty.restart()) << pty.errorString().toStdString();
        ASSERT_TRUE(capture->waitFor(QStringLiteral("Serielle Schnittstelle ") + pty.port() + QStringLiteral(" wieder geöffnet."),
                                     5000));
        EXPECT_EQ(pty.receive(5, 1000), QByteArray("om\0\0\0", 5));
        EXPECT_EQ(speedOf(pty.port()), B38400);
        QList<QByteArray> next = alarm;
        // Changes only this round's copy. The different number shows that the text posted is the
        // new one and not a repeat of the last.
        next[7] = QByteArray("ALARM ") + QByteArray::number(round);
        play(next);
        ASSERT_TRUE(service->waitForRequests(round, 10000));
        EXPECT_TRUE(service->requests().back().body.contains("text=ALARM+" + QByteArray::number(round)));
        // The message about the reopened line has the same text in each round. Left in the log, it
        // would let the next round's wait succeed before anything had been reopened.
        capture->clear();
    }
    EXPECT_EQ(requestsAfter(300).size(), 3);
    EXPECT_TRUE(capture->shownBoxes().isEmpty());
}

TEST_F(SerialEndToEnd, DisconnectStopsTheReaderAndAReconnectWorks)
{
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        connectAs(type);
        // Gives the reader time to settle into its waiting read, which is the state the disconnect
        // is meant to end.
        PtyPair::pause(150);
        const auto before = std::chrono::steady_clock::now();
        Core::portLine.set(false);
        ReadSerialComm::disconnect();
        ASSERT_TRUE(ReadSerialComm::waitForReaderEnd(2000));
        // Generous bound: a waiting read ends at once.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    }
    // Off and straight on again: the new reader starts only after the old one has ended.
    capture->clear();
    connectAs(1);
    Core::portLine.set(false);
    ReadSerialComm::disconnect();
    connectAs(1);
    QStringList order;
    for (int i = 0; i < 200 && order.size() < 3; ++i) {
        PtyPair::pause(10);
        // The order is built anew from the whole log in each pass, until three of the two messages
        // are there or about 2 s have gone by.
        order.clear();
        for (const auto& m : capture->messages())
            if (m == QStringLiteral("SerialReader für Swissphone gestartet") || m == QStringLiteral("SP: Schnittstelle geschlossen."))
                order << m.left(2);
    }
    // The first two letters are enough: "Se" for a start, "SP" for a close. A second reader that
    // started too early would give Se, Se, SP.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Se"), QStringLiteral("SP"), QStringLiteral("Se")}));

    capture->clear();
    connectAs(1); // still held by the running connection: this program owns it
    EXPECT_EQ(capture->shownBoxes(),
        QStringList{QStringLiteral("Fehler beim öffnen von ") + pty.port() + QStringLiteral(": Port bereits in verwendung.")});
    play({QByteArray("X"), hex("0D"), hex("0A"), hex("00")});
    ASSERT_TRUE(service->waitForRequests(1, 10000));
    // The refused connect must leave the running one as it was: one reader is still there and
    // posts the message once, not twice.
    EXPECT_EQ(requestsAfter(300).size(), 1);
}

TEST_F(SerialEndToEnd, WaitingReaderSleepsUntilBytesOrDisconnect)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        // Threads and descriptors are noted before the connect, so what is found later can be put
        // down to the connection.
        const QStringList before = threadIds();
        const qsizetype fdsBefore = openFds();
        connectAs(type);
        PtyPair::pause(300);
        QStringList started;
        for (const QString& tid : threadIds())
            if (!before.contains(tid))
                started << tid;
        // The connection may start exactly one thread; with more than one it would not be clear
        // whose switches to count.
        ASSERT_EQ(started.size(), 1) << started.join(u' ').toStdString();
        const QString reader = started.first();

        // A quiet line: the reader is not woken at all (a read time-out would wake it ten
        // times a second).
        const long long quietFrom = wakeUps(reader);
        PtyPair::pause(1500);
        // A few stray switches are allowed. Waking ten times a second would make about 15 in these
        // 1.5 s.
        EXPECT_LE(wakeUps(reader) - quietFrom, 2);

        // Still reading: a message after the quiet second is posted.
        ASSERT_TRUE(service->clearRequests());
        if (type == 0)
            play({QByteArray("1")});
        else
            play({QByteArray("Nach der Ruhe"), hex("0D"), hex("0A"), hex("00")});
        ASSERT_TRUE(service->waitForRequests(1, 10000)) << capture->messages().join(u'\n').toStdString();
        if (type == 0) {
            // The request reaches the double before the reader has dealt with the reply. This
            // message shows that it has got past that before the line is switched off.
            ASSERT_TRUE(capture->waitFor(QStringLiteral("Schnittelle K: Alarm  wird ausgelöst."), 2000));
        }

        Core::portLine.set(false);
        ReadSerialComm::disconnect();
        ASSERT_TRUE(ReadSerialComm::waitForReaderEnd(2000));
        // The closed port keeps neither its line nor its wake-up pipe.
        EXPECT_EQ(openFds(), fdsBefore);
    }
}

TEST_F(SerialEndToEnd, PortHeldElsewhereIsNotOpened)
{
    const int fd = ::open(pty.port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the opened file, not to the process, so it blocks the program's own
    // open even though both happen in this process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // A port that is held gives a box and a warning, whereas one that does not exist throws, as
    // UnknownPortAndUnknownDeviceType shows.
    EXPECT_NO_THROW(connectAs(1));
    EXPECT_EQ(capture->shownBoxes(),
        QStringList{QStringLiteral("Fehler beim öffnen von ") + pty.port() + QStringLiteral(": Port bereits in verwendung.")});
    EXPECT_TRUE(capture->messages(Level::Warning).contains(QStringLiteral("Port ") + pty.port() + QStringLiteral(" is currently owned")));
    ::close(fd);
    // Nothing of ours holds it now.
    const int probe = ::open(pty.port().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    // The lock can be taken only if the refused connect has left none of its own behind.
    EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    EXPECT_FALSE(capture->messages().contains(QStringLiteral("SerialReader für Swissphone gestartet")));
}

TEST_F(SerialEndToEnd, UnknownPortAndUnknownDeviceType)
{
    EXPECT_THROW(ReadSerialComm().connect(QStringLiteral("/dev/kein-port")), SerialPortError);

    connectAs(7);
    // No disconnect comes before this wait: with an unknown type the reader has to end by itself.
    EXPECT_TRUE(ReadSerialComm::waitForReaderEnd(2000));
    EXPECT_TRUE(capture->messages(Level::Warning).contains(QStringLiteral("SP: deviceTyp unbekannt: 7")));
}

// A line hangs up and, before the reader tries it again, another port is connected without a
// disconnect: the old reader leaves the old line closed when it comes back.
TEST_F(SerialEndToEnd, ReplacedReaderDoesNotOpenItsLineAgain)
{
    PtyPair other;
    ASSERT_TRUE(other.start()) << other.errorString().toStdString();
    // Both lines stay on the list, so the old one could be opened again; if it stays closed, that
    // is not because its name is missing.
    usePorts({{pty.port(), SerialPort::TypeSerial}, {other.port(), SerialPort::TypeSerial}});
    connectAs(1);
    pty.stop();
    ASSERT_TRUE(capture->waitFor(QStringLiteral("Serielle Schnittstelle ") + pty.port()
                                     + QStringLiteral(" getrennt; sie wird wieder geöffnet, sobald sie da ist."),
                                 3000));
    // The switch stays on and nothing is disconnected, so the new connection alone has to make the
    // old reader give up.
    ReadSerialComm().connect(other.port());
    ASSERT_TRUE(pty.restart());
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * 1000 + 500));
    EXPECT_FALSE(capture->messages().contains(QStringLiteral("Serielle Schnittstelle ") + pty.port()
                                              + QStringLiteral(" wieder geöffnet.")));
    // The new connection reads.
    ASSERT_TRUE(other.send("Ersatz"));
    // The end bytes go out one at a time, each as a read of its own, as play() does it for the
    // usual pair.
    for (const char* c : {"0D", "0A", "00"}) {
        PtyPair::pause();
        ASSERT_TRUE(other.send(hex(c)));
    }
    ASSERT_TRUE(service->waitForRequests(1, 10000));
    EXPECT_TRUE(service->requests().front().body.contains("text=Ersatz"));
}

TEST_F(SerialEndToEnd, ReadErrorGivesAMessageAndTheLineIsWaitedFor)
{
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        capture->clear();
        SerialPortProvider::install(std::make_shared<FailingPorts>());
        // Set by hand because connectAs() would connect to the pseudo-terminal, which this
        // provider does not list.
        Core::deviceTyp.set(type);
        Core::portLine.set(true);
        ReadSerialComm().connect(QStringLiteral("/dev/ttyGone"));
        ASSERT_TRUE(capture->waitFor(
            QStringLiteral("Serielle Schnittstelle /dev/ttyGone getrennt; sie wird wieder geöffnet, sobald sie da ist."), 3000));
        // Comparing the whole list means one box and no more, although the reader goes on waiting
        // for the line.
        EXPECT_EQ(capture->shownBoxes(),
            QStringList{QStringLiteral("Fehler beim öffnen des SerialReaders! Details in der Logdatei!")});
        EXPECT_TRUE(capture->messages(Level::Severe).contains(
            QStringLiteral("e12 read from /dev/ttyGone: Input/output error")));
        // The closing message belongs to a reader that ends; after the error this one is still
        // waiting for its line.
        EXPECT_FALSE(capture->messages().contains(QStringLiteral("SP: Schnittstelle geschlossen.")));
        Core::portLine.set(false);
        ReadSerialComm::disconnect();
        ASSERT_TRUE(ReadSerialComm::waitForReaderEnd(3000));
    }
}

TEST_F(SerialEndToEnd, NonSerialPortStaysOpenUntilDisconnect)
{
    usePorts({{pty.port(), SerialPort::TypeParallel}});
    connectAs(1);
    EXPECT_TRUE(capture->messages(Level::Warning).contains(QStringLiteral("Nur serielle Ports werden unterstützt!")));
    EXPECT_FALSE(capture->messages().contains(QStringLiteral("SerialReader für Swissphone gestartet")));
    capture->clear();
    // No reader runs that could show the port is open, so the refusal of a second connect has to
    // show it.
    connectAs(1); // held by the first open
    EXPECT_EQ(capture->shownBoxes().size(), 1);
    Core::portLine.set(false);
    // Nothing has to be waited for here: no reader was started, and the disconnect itself releases
    // the port.
    ReadSerialComm::disconnect();
    capture->clear();
    usePorts({{pty.port(), SerialPort::TypeSerial}});
    connectAs(1); // released by the disconnect
    // The same device can be opened again, now listed as serial, so the first open no longer holds
    // it.
    EXPECT_TRUE(capture->shownBoxes().isEmpty());
}

TEST_F(SerialEndToEnd, PortSearch)
{
    PtyPair second;
    ASSERT_TRUE(second.start());

    // A parallel port, then a serial one: both logged, the serial one connected, no box.
    Core::deviceTyp.set(1);
    Core::portLine.set(true);
    usePorts({{second.port(), SerialPort::TypeParallel}, {pty.port(), SerialPort::TypeSerial}});
    ReadSerialComm::listPorts(true);
    // The messages can be read at once, without waiting, because the search has logged them by the
    // time listPorts() returns.
    auto info = capture->messages(Level::Info);
    EXPECT_TRUE(info.contains(QStringLiteral("Port gefunden : ") + second.port() + QStringLiteral(" - Parallel")));
    EXPECT_TRUE(info.contains(QStringLiteral("Port gefunden : ") + pty.port() + QStringLiteral(" - Serial")));
    EXPECT_TRUE(capture->shownBoxes().isEmpty());
    // An alarm sent through the first pair shows that the search really connected this port and
    // did not only log it.
    play({QByteArray("Y"), hex("0D"), hex("0A"), hex("00")});
    ASSERT_TRUE(service->waitForRequests(1, 10000));
    Core::portLine.set(false);
    ReadSerialComm::disconnect();
    ASSERT_TRUE(ReadSerialComm::waitForReaderEnd(2000));

    // The first serial port fails to open: logged, shown, and the next one is taken.
    capture->clear();
    Core::portLine.set(true);
    // The second pair is listed twice, once as raw before the good port and once as serial after
    // it. The raw entry must be logged and passed over; the serial one must never be reached,
    // because the search ends at the first port that opens.
    usePorts({{QStringLiteral("/dev/kein-port"), SerialPort::TypeSerial}, {second.port(), SerialPort::TypeRaw},
        {pty.port(), SerialPort::TypeSerial}, {second.port(), SerialPort::TypeSerial}});
    ReadSerialComm::listPorts(true);
    EXPECT_EQ(capture->shownBoxes(), QStringList{QStringLiteral("Fehler beim öffnen eines ComPorts, Details in Logdatei.")});
    bool e2 = false;
    for (const auto& m : capture->messages(Level::Severe))
        e2 = e2 || m.startsWith(QStringLiteral("ReadSerialComm E2: "));
    EXPECT_TRUE(e2);
    info = capture->messages(Level::Info);
    EXPECT_TRUE(info.contains(QStringLiteral("Port gefunden : ") + second.port() + QStringLiteral(" - Raw")));
    EXPECT_FALSE(info.contains(QStringLiteral("Port gefunden : ") + second.port() + QStringLiteral(" - Serial")));
    EXPECT_TRUE(capture->waitFor(QStringLiteral("SerialReader für Swissphone gestartet"), 2000));
    Core::portLine.set(false);
    ReadSerialComm::disconnect();
    ASSERT_TRUE(ReadSerialComm::waitForReaderEnd(2000));

    // No serial port at all (and no port at all): one line, one box.
    for (const QList<SerialPortInfo>& ports :
        {QList<SerialPortInfo>{{second.port(), SerialPort::TypeParallel}, {pty.port(), 9}}, QList<SerialPortInfo>{}}) {
        SCOPED_TRACE(ports.size());
        capture->clear();
        usePorts(ports);
        ReadSerialComm::listPorts(true);
        EXPECT_EQ(capture->messages(Level::Info).count(QStringLiteral("Portsuche: kein Port gefunden")), 1);
        EXPECT_EQ(capture->shownBoxes(),
            QStringList{QStringLiteral("Fehler beim öffnen eines beliebigen ComPorts, keine Ports gefunden!")});
        // Type 9 is none of the known types, so the first list must name that port as unknown,
        // while the empty list must log no such line.
        EXPECT_EQ(capture->messages(Level::Info).contains(
                      QStringLiteral("Port gefunden : ") + pty.port() + QStringLiteral(" - unknown type")),
            !ports.isEmpty());
    }

    usePorts({{second.port(), SerialPort::TypeParallel}, {pty.port(), SerialPort::TypeSerial},
        {QStringLiteral("/dev/x"), SerialPort::TypeSerial}});
    capture->clear();
    // Serial ports only, in the order of the provider. The names are not opened: /dev/x is
    // returned although nothing stands behind it.
    EXPECT_EQ(ReadSerialComm::listPortsAsArray(), (QStringList{pty.port(), QStringLiteral("/dev/x")}));
    EXPECT_TRUE(capture->messages(Level::Fine).contains(QStringLiteral("listPortsAsArray started")));
    usePorts({});
    EXPECT_TRUE(ReadSerialComm::listPortsAsArray().isEmpty());
}

// The machine's own port through libserialport, when one is named for testing
// (TESS_SERIAL_TEST_PORT=/dev/ttyS0): nothing is written to it with this device type, but its
// input is read, so it is never picked on its own.
TEST_F(SerialEndToEnd, MachinePortThroughLibserialport)
{
    // An unset variable reads as empty, so the test is skipped unless someone names a port.
    const QString name = qEnvironmentVariable("TESS_SERIAL_TEST_PORT");
    if (name.isEmpty())
        GTEST_SKIP() << "TESS_SERIAL_TEST_PORT names no port";
    // Takes away the list set up by SetUp, so that the ports come from the machine itself.
    SerialPortProvider::install(nullptr);
    ASSERT_TRUE(ReadSerialComm::listPortsAsArray().contains(name));
    Core::deviceTyp.set(1);
    Core::portLine.set(true);
    ReadSerialComm().connect(name);
    ASSERT_TRUE(capture->waitFor(QStringLiteral("SerialReader für Swissphone gestartet"), 2000));
    EXPECT_FALSE(ReadSerialComm::waitForReaderEnd(500)); // reading, with reads timing out
    ReadSerialComm().connect(name);
    // The box shows that the second connect was refused because this program already holds the
    // port.
    EXPECT_EQ(capture->shownBoxes(),
        QStringList{QStringLiteral("Fehler beim öffnen von ") + name + QStringLiteral(": Port bereits in verwendung.")});
    Core::portLine.set(false);
    ReadSerialComm::disconnect();
    EXPECT_TRUE(ReadSerialComm::waitForReaderEnd(1000));
    EXPECT_TRUE(capture->messages(Level::Info).contains(QStringLiteral("SP: Schnittstelle geschlossen.")));
}

// No QCoreApplication is created here, so the tests cannot count on a main event loop and wait
// with sleeps and time-outs instead.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
