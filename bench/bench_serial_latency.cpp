// Alarm latency of the serial path: from the last byte of a framed message written to the
// decoder's end of a pseudo-terminal pair to the post arriving at the HTTPS double. Baseline:
// the double's own time for a post made directly with the program's HTTPS client (call to
// arrival, and call to answer), taken in alternation with the alarms, each after the same
// quiet. Medians with their spread; needs socat.
//
// Where the time goes, per alarm: the pty pair (socat relays between two pseudo-terminals),
// the framer, the evaluator's thread start, the evaluation, and the post itself, and whether
// the evaluator began on the reader's CPU; and for a direct post, libcurl's own phases
// (connect, TLS handshake, request to first reply byte).
#include "BenchKit.h"
#include "support/serial/ListedSerialPorts.h"
#include "support/serial/TermiosSerialPort.h"
#include "serial/ReadSerialComm.h"
#include "serial/SerialPortProvider.h"

#include "base/Core.h"
#include "base/IoFailure.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/HttpClient.h"
#include "net/SentAlert.h"
#include "support/PtyPair.h"
#include "support/ServiceDouble.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <sched.h>
#include <utility>
#include <vector>

namespace {

using BenchKit::median;
using BenchKit::nowMs;

// The moments of one alarm on its way, in ms on the system clock (the double's clock), and
// the CPU each was noted on.
struct Marks {
    std::mutex m;
    std::map<QString, std::pair<double, int>> at;
    void set(const QString& what)
    {
        const double t = nowMs();
        const int cpu = sched_getcpu();
        std::lock_guard lock(m);
        at.emplace(what, std::pair(t, cpu)); // the first one counts
    }
    double get(const QString& what)
    {
        std::lock_guard lock(m);
        const auto it = at.find(what);
        return it == at.end() ? -1 : it->second.first;
    }
    int cpu(const QString& what)
    {
        std::lock_guard lock(m);
        const auto it = at.find(what);
        return it == at.end() ? -1 : it->second.second;
    }
    void clear()
    {
        std::lock_guard lock(m);
        at.clear();
    }
};
Marks marks;

// The program's port, noting when each read returned.
class TimedPort : public TermiosSerialPort {
public:
    using TermiosSerialPort::TermiosSerialPort;

protected:
    int readSome(char* buffer, int size, int timeoutMs) override
    {
        const int n = TermiosSerialPort::readSome(buffer, size, timeoutMs);
        lastRead.store(nowMs());
        return n;
    }

public:
    static inline std::atomic<double> lastRead{0};
};

class TimedPorts : public ListedSerialPorts {
public:
    using ListedSerialPorts::ListedSerialPorts;
    std::unique_ptr<SerialPort> open(const SerialPortInfo& port, const QString&, int timeoutMs) override
    {
        return std::make_unique<TimedPort>(port.name, port.type, timeoutMs);
    }
};

// Notes the log lines that mark the stages; everything else is dropped unformatted.
class StageLog : public LogHandler {
public:
    void publish(const LogRecord& r) override
    {
        for (const char* prefix : {"AlertParser Created", "DME started", "Sende Lvl 3oder4", "SentAlert body"})
            if (r.message.startsWith(QLatin1String(prefix)))
                marks.set(QLatin1String(prefix));
        if (r.level <= Level::Warning) // severe and warning still show
            std::fprintf(stderr, "%s\n", qPrintable(r.message));
    }
};

struct Figures {
    std::vector<double> serial; // last byte -> arrival
    std::vector<double> arrive; // direct post: call -> arrival
    std::vector<double> answer; // direct post: call -> answer
    std::map<QString, std::vector<double>> stage; // serial alarm, per stage
    int sameCpu = 0, cpuKnown = 0; // the evaluator began on the reader's CPU
};

// The value a fraction `p` of the runs stay below, for the spread.
double quantile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

const char* const kStages[] = {"pty pair: last byte -> read returns", "framer: read -> alarm event",
    "evaluator made: event -> AlertParser created", "thread start: created -> evaluation begins",
    "evaluation: -> send begins", "body and log: send begins -> body built", "post: body built -> arrival at the double",
    "reply: arrival -> answer handled"};

void noteStages(Figures& f, double lastByte, double arrival)
{
    const double t[] = {lastByte, TimedPort::lastRead.load(), marks.get(QStringLiteral("event")),
        marks.get(QStringLiteral("AlertParser Created")), marks.get(QStringLiteral("DME started")),
        marks.get(QStringLiteral("Sende Lvl 3oder4")), marks.get(QStringLiteral("SentAlert body")), arrival,
        marks.get(QStringLiteral("answer"))};
    for (size_t i = 0; i + 1 < std::size(t); ++i)
        if (t[i] >= 0 && t[i + 1] >= 0)
            f.stage[QLatin1String(kStages[i])].push_back(t[i + 1] - t[i]);
    const int reader = marks.cpu(QStringLiteral("AlertParser Created")), evaluator = marks.cpu(QStringLiteral("DME started"));
    if (reader >= 0 && evaluator >= 0) {
        ++f.cpuKnown;
        f.sameCpu += reader == evaluator;
    }
}

// Rounds of one direct post and one serial alarm, so both see the same machine load. The
// message body goes as a read of its own, then the closing chunks; the last one is timed.
void rounds(ServiceDouble& service, PtyPair& pty, int deviceType, const QList<QByteArray>& tail, int runs,
    Figures& f)
{
    const QString url = QStringLiteral("https://www.") + service.domain() + QStringLiteral("/api/alarm?accesskey=bench-key");
    Core::deviceTyp.set(deviceType);
    Core::portLine.set(true);
    ReadSerialComm().connect(pty.port());
    service.clearRequests();
    int seen = 0;
    for (int i = 0; i < runs; ++i) {
        // The same quiet before the direct post as before the last byte: a post right after
        // the double answered the last alarm finds its CPU still awake.
        PtyPair::pause();
        const double start = nowMs();
        try {
            HttpClient::postForm(url, "type=Alarm%21&text=Brand+Wohnhaus&address=&delay=0");
            const double done = nowMs();
            if (!service.waitForRequests(++seen, 45000))
                break;
            f.arrive.push_back(service.requests().at(seen - 1).arrivalMs - start);
            f.answer.push_back(done - start);
        } catch (const IoFailure& e) {
            std::fprintf(stderr, "direct post failed: %s\n", qPrintable(e.message()));
            seen = static_cast<int>(service.requests().size());
        }

        pty.send(QByteArray("Brand Wohnhaus ") + QByteArray::number(i));
        PtyPair::pause();
        for (int k = 0; k + 1 < tail.size(); ++k) {
            pty.send(tail[k]);
            PtyPair::pause();
        }
        marks.clear();
        const double sent = nowMs();
        pty.send(tail.last());
        // A failed first send comes again from the repeater: late, but it is still this alarm.
        if (!service.waitForRequests(++seen, 45000)) {
            std::fprintf(stderr, "no post for run %d of type %d\n", i, deviceType);
            break;
        }
        const double arrival = service.requests().at(seen - 1).arrivalMs;
        f.serial.push_back(arrival - sent);
        for (int w = 0; w < 200 && marks.get(QStringLiteral("answer")) < 0; ++w)
            QThread::msleep(5);
        noteStages(f, sent, arrival);
    }
    Core::portLine.set(false);
    ReadSerialComm::disconnect();
    ReadSerialComm::waitForReaderEnd(5000);
}

// A direct post with the program's HTTPS settings on a handle of our own, for libcurl's phase
// times (microseconds from the start of the call).
struct Phases {
    std::vector<double> connect, tls, firstByte, total;
};

void curlPhases(ServiceDouble& service, int runs, Phases& p)
{
    const QByteArray url = (QStringLiteral("https://www.") + service.domain() + QStringLiteral("/api/alarm?accesskey=bench-key")).toUtf8();
    const QByteArray ca = service.caFile().toLocal8Bit();
    const char body[] = "type=Alarm%21&text=Brand+Wohnhaus&address=&delay=0";
    for (int i = 0; i < runs; ++i) {
        CURL* h = curl_easy_init();
        if (!h)
            return;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
        if (curl_easy_perform(h) == CURLE_OK) {
            curl_off_t c = 0, a = 0, s = 0, t = 0;
            curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &c);
            curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &a);
            curl_easy_getinfo(h, CURLINFO_STARTTRANSFER_TIME_T, &s);
            curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &t);
            p.connect.push_back(c / 1000.0);
            p.tls.push_back((a - c) / 1000.0);
            p.firstByte.push_back((s - a) / 1000.0);
            p.total.push_back(t / 1000.0);
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
    }
}

} // namespace

int main()
{
    Core::logger()->setLevel(Level::All);
    Logger::root()->setHandlers({std::make_shared<StageLog>()});
    UiHooks::ereignis.set([](const QString&) { marks.set(QStringLiteral("event")); });
    UiHooks::lastAlert.set([](const QString&) { marks.set(QStringLiteral("answer")); });
    ServiceDouble service;
    if (!service.start()) {
        std::fprintf(stderr, "double: %s\n", qPrintable(service.errorString()));
        return 1;
    }
    PtyPair pty;
    if (!pty.start()) {
        std::fprintf(stderr, "socat: %s\n", qPrintable(pty.errorString()));
        return 1;
    }
    Core::devMode.set(QStringLiteral("www"));
    Core::serviceDomain.set(service.domain());
    Core::serviceCaFile.set(service.caFile());
    Core::accessKey.set(QStringLiteral("bench-key"));
    Core::level.set(4);
    SentAlert::forgetEndpoint();
    SerialPortProvider::install(std::make_shared<TimedPorts>(QList<SerialPortInfo>{{pty.port(), 1}}));

    const int runs = 30;
    Figures oelmann, swissphone;
    rounds(service, pty, 2, {QByteArray("\x03")}, runs, oelmann);
    rounds(service, pty, 1, {QByteArray("\r"), QByteArray("\n"), QByteArray("\0", 1)}, runs, swissphone);
    Phases phases;
    curlPhases(service, runs, phases);

    auto report = [](const char* name, const Figures& f) {
        const double serial = median(f.serial), base = median(f.arrive);
        std::printf("%-10s last byte -> post at the double: median %6.1f ms (%zu runs)\n", name, serial, f.serial.size());
        std::printf("%-10s direct post, call -> arrival:    median %6.1f ms, call -> answer %6.1f ms\n", "",
            base, median(f.answer));
        std::printf("%-10s ratio serial / direct arrival:   %.2f, added %.2f ms\n", "", base > 0 ? serial / base : 0.0,
            serial - base);
        std::printf("%-10s spread (10th-90th percentile):   serial %.1f-%.1f ms, direct %.1f-%.1f ms\n", "",
            quantile(f.serial, 0.1), quantile(f.serial, 0.9), quantile(f.arrive, 0.1), quantile(f.arrive, 0.9));
        for (const char* s : kStages) {
            const auto it = f.stage.find(QLatin1String(s));
            if (it != f.stage.end())
                std::printf("%-10s   %-48s median %7.3f ms (%.3f-%.3f)\n", "", s, median(it->second),
                    quantile(it->second, 0.1), quantile(it->second, 0.9));
        }
        std::printf("%-10s   evaluator began on the reader's CPU: %d of %d\n", "", f.sameCpu, f.cpuKnown);
    };
    report("Oelmann", oelmann);
    report("Swissphone", swissphone);
    std::printf("direct post on a fresh handle (libcurl's phases): connect %.3f ms, TLS handshake %.3f ms, "
                "request -> first reply byte %.3f ms, whole call %.3f ms (medians of %zu)\n",
        median(phases.connect), median(phases.tls), median(phases.firstByte), median(phases.total), phases.total.size());
    std::fflush(stdout);
    pty.stop();
    service.stop();
    return 0;
}
