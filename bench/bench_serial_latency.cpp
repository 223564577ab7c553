// Alarm latency of the serial path: from the last byte of a framed message written to the
// decoder's end of a pseudo-terminal pair to the post arriving at the HTTPS double. Baseline:
// the double's own time for a post made directly with the program's HTTPS client (call to
// arrival, and call to answer). Medians of many runs; needs socat.
#include "serial/ListedSerialPorts.h"
#include "serial/ReadSerialComm.h"
#include "serial/SerialPortProvider.h"

#include "base/Core.h"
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

// One device type: `body` is sent as a read of its own, then the closing chunks; the last of
// them is the one timed.
std::vector<double> serialRuns(ServiceDouble& service, PtyPair& pty, int deviceType, const QList<QByteArray>& tail,
    int runs)
{
    std::vector<double> ms;
    Core::deviceTyp.set(deviceType);
    Core::portLine.set(true);
    ReadSerialComm().connect(pty.port());
    service.clearRequests();
    for (int i = 0; i < runs; ++i) {
        pty.send(QByteArray("Brand Wohnhaus ") + QByteArray::number(i));
        PtyPair::pause();
        for (int k = 0; k + 1 < tail.size(); ++k) {
            pty.send(tail[k]);
            PtyPair::pause();
        }
        const double sent = nowMs();
        pty.send(tail.last());
        if (!service.waitForRequests(i + 1, 10000)) {
            std::fprintf(stderr, "no post for run %d of type %d\n", i, deviceType);
            break;
        }
        ms.push_back(static_cast<double>(service.requests().at(i).timeMs) - sent);
    }
    Core::portLine.set(false);
    ReadSerialComm::disconnect();
    ReadSerialComm::waitForReaderEnd(5000);
    return ms;
}

} // namespace

int main()
{
    Core::logger()->setLevel(Level::Warning);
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

    const int runs = 25;
    // Direct posts first, so the double is warm for both.
    std::vector<double> arrive, answer;
    const QString url = QStringLiteral("https://www.") + service.domain() + QStringLiteral("/api/alarm?accesskey=bench-key");
    service.clearRequests();
    for (int i = 0; i < runs; ++i) {
        const double start = nowMs();
        HttpClient::postForm(url, "type=Alarm%21&text=Brand+Wohnhaus&address=&delay=0");
        const double done = nowMs();
        if (!service.waitForRequests(i + 1, 10000))
            return 1;
        arrive.push_back(static_cast<double>(service.requests().at(i).timeMs) - start);
        answer.push_back(done - start);
    }

    const auto oelmann = serialRuns(service, pty, 2, {QByteArray("\x03")}, runs);
    const auto swissphone = serialRuns(service, pty, 1, {QByteArray("\r"), QByteArray("\n"), QByteArray("\0", 1)}, runs);

    const double base = median(arrive);
    std::printf("direct post, call -> arrival at the double: median %.1f ms (%zu runs)\n", base, arrive.size());
    std::printf("direct post, call -> answer:                median %.1f ms\n", median(answer));
    std::printf("Oelmann, last byte -> post at the double:    median %.1f ms (%zu runs), ratio %.2f\n",
        median(oelmann), oelmann.size(), base > 0 ? median(oelmann) / base : 0.0);
    std::printf("Swissphone, last byte -> post at the double: median %.1f ms (%zu runs), ratio %.2f\n",
        median(swissphone), swissphone.size(), base > 0 ? median(swissphone) / base : 0.0);
    std::fflush(stdout);
    pty.stop();
    service.stop();
    return 0;
}
