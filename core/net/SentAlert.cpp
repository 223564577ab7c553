/*
 * Turns an alarm into a form body, posts it and reports the outcome. The three overloads differ in
 * the fields they send and the event text they build; they all end in post(), which checks the
 * reply, shows the success and prints the sheet if wanted. The address with the key is built once
 * and shared by all senders through an immutable object. A failure leaves as an exception, so a
 * normal return means that no reply line was refused.
 */
#include "net/SentAlert.h"

#include "base/Core.h"
#include "base/IoFailure.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/HttpClient.h"
#include "net/ServiceAddress.h"
#include "text/TextKit.h"

#include <QDateTime>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// Either url or failure is filled, never both; logText is set in both cases, so a send can be
// logged before it fails.
struct Endpoint {
    QString url;     // with the access key; never logged
    QString logText; // up to and including "accesskey="
    QString failure; // set when the address is malformed: every send fails with it
};

// Guards only the pointer below. The object behind it is const once published, so senders read it
// without the lock.
std::mutex g_endpointMutex;
std::shared_ptr<const Endpoint> g_endpoint;

// Building under the lock lets parallel first senders share one result. A malformed address is
// remembered too, so correcting the setting has no effect until the endpoint is forgotten or the
// process restarts.
std::shared_ptr<const Endpoint> endpoint()
{
    std::lock_guard lock(g_endpointMutex);
    if (!g_endpoint) {
        auto e = std::make_shared<Endpoint>();
        const QString devMode = Core::devMode.get();
        const QString domain = Core::serviceDomain.get();
        const QString prefix = QStringLiteral("/api/alarm?accesskey=");
        e->logText = QStringLiteral("https://") + devMode + QLatin1Char('.') + domain + prefix;
        try {
            // The key is form-encoded so that no character of it can change the address.
            e->url = QStringLiteral("https://") + ServiceAddress::host(devMode, domain) + prefix
                + TextKit::formEncode(Core::accessKey.get());
        } catch (const IoFailure& f) {
            e->failure = f.message();
        }
        g_endpoint = std::move(e);
    }
    return g_endpoint;
}

// Callers fill this by position and the fields share one type, so a changed order would still
// compile and print values in the wrong places.
struct Sheet {
    QString type, text, address, ric, vehicle;
};

QString localTimeNow()
{
    // The C library's time-zone state is read under its own lock, which the thread sanitizer
    // cannot see; one lock of ours keeps parallel senders visibly apart.
    static std::mutex m;
    std::lock_guard lock(m);
    // The third of July at five past eight gives "3.7. 08:05:00": day and month without leading
    // zeros, the time with them.
    return QDateTime::currentDateTime().toString(QStringLiteral("d.M. HH:mm:ss"));
}

// The event line in Core is updated only when a label hook is set; without one the event goes to
// standard output instead.
void showSuccess(const QString& event)
{
    if (auto label = UiHooks::lastAlert.get()) {
        label(localTimeNow() + QStringLiteral(" - ") + event);
        Core::ereignis(event);
        return;
    }
    // Ended like every other console line of the program; "\n" before start-up has set it.
    QString end = Core::lineSeparator.get();
    if (end.isEmpty())
        end = QStringLiteral("\n");
    const QByteArray line = (QStringLiteral("Kein JLabel lbLastAlert. ereignis: ") + event + end).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// Throws before any network traffic if the address is malformed. HttpClient's own failures pass
// through unchanged, so the caller handles one exception type for both.
void post(const QByteArray& body, const QString& event, const Sheet& sheet)
{
    const auto e = endpoint();
    if (!e->failure.isEmpty())
        throw IoFailure(e->failure);
    const QStringList lines = HttpClient::postForm(e->url, body);

    Logger* log = Core::logger();
    // Lines are handled in order: a good first line has already updated the label when a bad
    // second one throws. Two good lines show the event twice.
    for (const QString& line : lines) {
        log->fine(QStringLiteral("Antwort: ") + line);
        if (!line.contains(QStringLiteral("true"))) {
            log->severe(QStringLiteral("SentAlert.sent: error! true not found in server replay"));
            // HttpClient has already refused statuses outside 2xx, so this failure rests on the
            // reply text alone. It also skips printing.
            throw IoFailure(QStringLiteral("True not found"), 666);
        }
        showSuccess(event);
    }

    if (!AlarmPrinterSettings::print.get())
        return;
    if (auto print = UiHooks::printSheet.get()) {
        // The alarm is delivered: a printer fault must not turn it into a failed send (and a retry).
        try {
            print(sheet.type, sheet.text, sheet.address, sheet.ric, sheet.vehicle);
        } catch (const std::exception& ex) {
            log->severe(QStringLiteral("Ausdruck fehlgeschlagen: ") + QString::fromLocal8Bit(ex.what()));
        } catch (...) {
            log->severe(QStringLiteral("Ausdruck fehlgeschlagen"));
        }
    }
}

QString enc(const QString& v) { return TextKit::formEncode(v); }

} // namespace

// The body holds nothing but the delay, for example "delay=5"; the event text stays local, for the
// label and as the sheet's type.
void SentAlert::sent(int delay)
{
    const QString body = QStringLiteral("delay=") + QString::number(delay);
    Core::logger()->fine(QStringLiteral("sent1 - servUrl ") + endpoint()->logText + QStringLiteral(" mDelay: ")
                         + QString::number(delay));
    const QString event = QStringLiteral("Tonruf");
    post(body.toLatin1(), event, {event, {}, {}, {}, {}});
}

void SentAlert::sent(const QString& type, int delay)
{
    // Encoding keeps an "&" or "=" inside the keyword from being read as the start of another
    // field.
    const QString body = QStringLiteral("type=") + enc(type) + QStringLiteral("&delay=") + QString::number(delay);
    Core::logger()->fine(QStringLiteral("sent2 - servUrl ") + endpoint()->logText + QStringLiteral(" mtype: ") + type
                         + QStringLiteral(" mDelay: ") + QString::number(delay));
    post(body.toLatin1(), QStringLiteral("Sw ") + type, {type, {}, {}, {}, {}});
}

// Type, text, address and delay are sent even when empty or zero; the other fields appear only
// when they have a value. Type "B2", text "Feuer", address "Weg", priority on and delay 0, with
// the rest empty, give "type=B2&text=Feuer&address=Weg&priority=true&delay=0".
void SentAlert::sent(const QString& type, const QString& text, const QString& address, const QString& ric,
                     const QString& vehicle, const QString& lat, const QString& lon, bool priority, int delay)
{
    QString body = QStringLiteral("type=") + enc(type) + QStringLiteral("&text=") + enc(text)
        + QStringLiteral("&address=") + enc(address);
    if (!ric.isEmpty())
        body += QStringLiteral("&ric=") + enc(ric);
    if (!vehicle.isEmpty())
        body += QStringLiteral("&vehicle=") + enc(vehicle);
    // An absent or empty longitude sends no coordinates at all (never half a position).
    if (!lat.isEmpty() && !lon.isEmpty())
        body += QStringLiteral("&lat=") + enc(lat) + QStringLiteral("&long=") + enc(lon);
    if (priority)
        body += QStringLiteral("&priority=true");
    body += QStringLiteral("&delay=") + QString::number(delay);

    QString line = QStringLiteral("Sende Lvl 3oder4  mtype: ") + type + QStringLiteral(" mMessage: ") + text
        + QStringLiteral(" mAdress: ") + address + QStringLiteral(" mGruppe: ") + ric + QStringLiteral(" mFhzg ")
        + vehicle + QStringLiteral(" mDelay: ") + QString::number(delay);
    // This tests for null, not for empty as the body does, so the line can name coordinates that
    // were not sent. The body logged below shows what goes out.
    if (!lat.isNull())
        line += QStringLiteral(" mlat: ") + lat + QStringLiteral(" mlong ") + lon;
    Logger* log = Core::logger();
    log->fine(line);
    log->fine(QStringLiteral("SentAlert body: ") + body);

    const QString event = QStringLiteral("-S: ") + type + QStringLiteral(" -M: ") + text + QStringLiteral(" -A: ")
        + address + QStringLiteral(" -G: ") + ric + QStringLiteral(" -F: ") + vehicle;
    post(body.toLatin1(), event, {type, text, address, ric, vehicle});
}

// A send already under way holds its own shared pointer and finishes with the old endpoint.
void SentAlert::forgetEndpoint()
{
    std::lock_guard lock(g_endpointMutex);
    g_endpoint.reset();
}
