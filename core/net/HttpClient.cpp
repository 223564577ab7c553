#include "net/HttpClient.h"

#include "base/Core.h"
#include "base/IoFailure.h"
#include "log/Logger.h"
#include "net/ServiceAddress.h"
#include "net/TransferThread.h"
#include "text/TextKit.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::atomic<int> g_connectMs{HttpClient::defaultConnectTimeoutMs};
std::atomic<int> g_totalMs{HttpClient::defaultTotalTimeoutMs};

// curl's global set-up also sets up its SSH library, which in turn loads every algorithm and
// engine of OpenSSL (half a millisecond and 1.6 MB in every process that sends). This client
// speaks HTTPS only: the SSH library, where curl has one, is set up first without its crypto
// part, and curl's own set-up then finds it done.
void sshWithoutCrypto()
{
    using Init = int (*)(int);
    constexpr int noCrypto = 0x0001; // LIBSSH2_INIT_NO_CRYPTO
    if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "libssh2_init")))
        init(noCrypto);
}

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sshWithoutCrypto();
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw IoFailure(QStringLiteral("HTTPS client could not be initialised"));
    });
}

struct Reply {
    QByteArray data;
    bool tooLong = false;
};

size_t collect(char* data, size_t size, size_t count, void* target)
{
    auto* reply = static_cast<Reply*>(target);
    const size_t n = size * count;
    if (n > static_cast<size_t>(HttpClient::maxReplyBytes - reply->data.size())) {
        reply->tooLong = true;
        return 0; // ends the transfer
    }
    reply->data.append(data, static_cast<qsizetype>(n));
    return n;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Only curl's own description and detail; the detail names at most host and port, and is
// scrubbed of anything that could be an access key anyway.
QString failureText(CURLcode rc, const char* detail, const QString& url)
{
    QString text = QString::fromUtf8(curl_easy_strerror(rc));
    QString more = TextKit::trim(QString::fromUtf8(detail));
    if (!more.isEmpty() && more != text) {
        more.replace(url, QStringLiteral("<url>"));
        text += QStringLiteral(": ") + ServiceAddress::withoutAccessKey(more);
    }
    return text;
}

void setProxy(CURL* h)
{
    const QString host = TextKit::trim(Core::proxy.get());
    if (!Core::useProxy.get() || host.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // none, whatever the environment says
        return;
    }
    const QString portText = Core::proxyPort.get();
    auto port = TextKit::parseInt(TextKit::trim(portText));
    if (!port || *port < 1 || *port > 65535) {
        Core::logger()->warning(QStringLiteral("Proxy-Port ungültig: \"") + portText
                                + QStringLiteral("\", verwende 80"));
        port = 80;
    }
    const QByteArray h8 = host.toUtf8();
    curl_easy_setopt(h, CURLOPT_PROXY, h8.constData()); // copied by libcurl
    curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(*port));
    curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
}

QStringList perform(const QString& url, const QByteArray* form)
{
    globalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw IoFailure(QStringLiteral("HTTPS client could not be initialised"));
    CURL* h = easy.get();

    char detail[CURL_ERROR_SIZE] = {};
    Reply reply;
    const QByteArray url8 = url.toUtf8();
    const QByteArray caFile = Core::serviceCaFile.get().toLocal8Bit();

    curl_easy_setopt(h, CURLOPT_URL, url8.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // time-outs without SIGALRM, safe on any thread
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Trust comes from one bundle file: the station's CA file when set, else the system bundle.
    // No CA folder: scanning it costs tens of milliseconds on every request, which an alarm
    // must not wait for.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(g_connectMs.load()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(g_totalMs.load()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    // Forms and replies are a few lines: small buffers keep a burst of alarms in flight small.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 4096L);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 16384L); // the least curl takes
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    setProxy(h);

    curl_slist* raw = nullptr;
    raw = curl_slist_append(raw, "Cache-Control: no-cache");
    raw = curl_slist_append(raw, "Pragma: no-cache");
    if (form) {
        raw = curl_slist_append(raw, "Content-Type: application/x-www-form-urlencoded");
        raw = curl_slist_append(raw, "Expect:"); // no 100-continue round trip
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(raw);
    if (!raw)
        throw IoFailure(QStringLiteral("HTTPS client could not be initialised"));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, raw);
    if (form) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, form->constData());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = TransferThread::perform(h);
    if (reply.tooLong)
        throw IoFailure(QStringLiteral("Reply longer than ") + QString::number(HttpClient::maxReplyBytes)
                        + QStringLiteral(" bytes"));
    if (rc != CURLE_OK)
        throw IoFailure(failureText(rc, detail, url));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw IoFailure(QStringLiteral("Server returned HTTP response code: ") + QString::number(status),
                        static_cast<int>(status));
    return TextKit::splitReplyLines(reply.data);
}

} // namespace

void HttpClient::setTimeouts(int connectMs, int totalMs)
{
    g_connectMs.store(connectMs);
    g_totalMs.store(totalMs);
}

int HttpClient::connectTimeoutMs() { return g_connectMs.load(); }

int HttpClient::totalTimeoutMs() { return g_totalMs.load(); }

QStringList HttpClient::postForm(const QString& url, const QByteArray& body) { return perform(url, &body); }

QStringList HttpClient::get(const QString& url) { return perform(url, nullptr); }
