// Alarm latency of the serial path: from the last byte of a framed message written to the
// decoder's end of a pseudo-terminal pair to the post arriving at the HTTPS double. Baseline:
// the double's own time for a post made directly with the program's HTTPS client (call to
// arrival, and call to answer), taken in alternation with the alarms. Medians; needs socat.
#include "support/serial/ListedSerialPorts.h"
#include "serial/ReadSerialComm.h"
#include "serial/SerialPortProvider.h"

#include "base/Core.h"
#include "base/IoFailure.h"
#include "log/Logger.h"
#include "net/HttpClient.h"
#include "net/SentAlert.h"
#include "support/PtyPair.h"
#include "support/ServiceDouble.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
    std::vector<double> serial; // last byte -> arrival
    std::vector<double> arrive; // direct post: call -> arrival
    std::vector<double> answer; // direct post: call -> answer
};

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
        const double sent = nowMs();
        pty.send(tail.last());
        // A failed first send comes again from the repeater: late, but it is still this alarm.
        if (!service.waitForRequests(++seen, 45000)) {
            std::fprintf(stderr, "no post for run %d of type %d\n", i, deviceType);
            break;
        }
        f.serial.push_back(service.requests().at(seen - 1).arrivalMs - sent);
    }
    Core::portLine.set(false);
    ReadSerialComm::disconnect();
    ReadSerialComm::waitForReaderEnd(5000);
}

} // namespace

int main()
{
    Core::logger()->setLevel(qEnvironmentVariableIsSet("BENCH_LOG") ? Level::All : Level::Warning);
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
    SerialPortProvider::install(std::make_shared<ListedSerialPorts>(QList<SerialPortInfo>{{pty.port(), 1}}));

    const int runs = 30;
    Figures oelmann, swissphone;
    rounds(service, pty, 2, {QByteArray("\x03")}, runs, oelmann);
    rounds(service, pty, 1, {QByteArray("\r"), QByteArray("\n"), QByteArray("\0", 1)}, runs, swissphone);

    auto report = [](const char* name, const Figures& f) {
        const double serial = median(f.serial), base = median(f.arrive);
        std::printf("%-10s last byte -> post at the double: median %6.1f ms (%zu runs)\n", name, serial, f.serial.size());
        std::printf("%-10s direct post, call -> arrival:    median %6.1f ms, call -> answer %6.1f ms\n", "",
            base, median(f.answer));
        std::printf("%-10s ratio serial / direct arrival:   %.2f\n", "", base > 0 ? serial / base : 0.0);
    };
    report("Oelmann", oelmann);
    report("Swissphone", swissphone);
    std::fflush(stdout);
    pty.stop();
    service.stop();
    return 0;
}
