// Fuzzes how the sender judges the alarm service's reply, over the wire: the HTTPS double
// answers one post with the fuzzer's status and body, and the send must be taken exactly when
// the status is 2xx and every reply line contains "true" (one last-alarm label per line);
// anything else is a failure carrying the status, or 666 for a line without "true".
//
// Input: a status byte, then the body (sent as UTF-8, as the double sends every body).
#include "FuzzKit.h"

#include "base/Core.h"
#include "base/IoFailure.h"
#include "hooks/UiHooks.h"
#include "net/HttpClient.h"
#include "net/SentAlert.h"
#include "support/ServiceDouble.h"
#include "text/TextKit.h"

#include <atomic>
#include <cstdio>

namespace {

ServiceDouble* g_service = nullptr;
std::atomic<int> g_labels{0};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzKit::quietLog();
    g_service = new ServiceDouble; // lives as long as the fuzzer
    if (!g_service->start()) {
        std::fprintf(stderr, "double: %s\n", qPrintable(g_service->errorString()));
        std::abort();
    }
    Core::devMode.set(QStringLiteral("www"));
    Core::serviceDomain.set(g_service->domain());
    Core::serviceCaFile.set(g_service->caFile());
    Core::accessKey.set(QStringLiteral("fuzz-key"));
    SentAlert::forgetEndpoint();
    HttpClient::setTimeouts(10000, 20000);
    UiHooks::lastAlert.set([](const QString&) { ++g_labels; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int statuses[] = {200, 200, 200, 200, 201, 202, 299, 301, 400, 404, 500, 503};
    FuzzKit::Input in(data, size);
    const int status = statuses[in.byte() % (sizeof statuses / sizeof statuses[0])];
    const QByteArray body = QString::fromUtf8(in.rest()).toUtf8(); // what the double sends
    static int runs = 0;
    if (++runs % 1000 == 0)
        g_service->clearRequests(); // the double keeps every request otherwise
    if (!g_service->setReplies({ServiceReply::text(body, status)}))
        std::abort(); // the double is gone: not a finding of the program

    const QStringList lines = TextKit::splitReplyLines(body);
    bool allTrue = true;
    for (const QString& l : lines)
        allTrue = allTrue && l.contains(QStringLiteral("true"));
    const bool ok = status >= 200 && status < 300;

    g_labels = 0;
    int code = -1;
    try {
        SentAlert::sent(QStringLiteral("Feuer"), 0);
    } catch (const IoFailure& f) {
        code = f.code();
    }
    if (ok && allTrue) {
        if (code != -1 || g_labels != lines.size())
            FuzzKit::fail();
    } else if (code != (ok ? 666 : status)) {
        FuzzKit::fail();
    }
    return 0;
}
