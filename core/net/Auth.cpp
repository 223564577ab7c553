/*
 * Sends the station's access key to the service and turns the reply into an access level from 1 to
 * 4. The constructor prepares the address on the caller's thread, and run() then makes the
 * blocking request on a detached one. Each reply line is judged by itself: it needs "true" and one
 * of the known markers. A match updates the state in Core first and the user interface through
 * hooks afterwards. Failures end in the log, some also in a message box, and do not reach the
 * caller.
 */
#include "net/Auth.h"

#include "base/Core.h"
#include "base/IoFailure.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/HttpClient.h"
#include "net/ServiceAddress.h"
#include "text/TextKit.h"

#include <array>
#include <memory>
#include <thread>

namespace {

// Both texts are UTF-8 and are converted with fromUtf8 when shown; the marker is compared as
// Latin-1, so it must stay plain ASCII.
struct LevelEntry {
    const char* marker;
    int level;
    const char* canText;
    const char* buttonText;
};

// Tested in this order; the first marker a line contains wins.
constexpr std::array<LevelEntry, 4> levels{{
    {"alarmtransmitterPlain", 1, "auschließlich einen Alarm ohne Informationen versenden.", "1 keine Details"},
    {"alarmtransmitterType", 2, "auschließlich einen Alarm mit Einsatzstichwort versenden.", "2 E.Stichwort"},
    {"alarmtransmitterText", 3,
     "einen Alarm mit Einsatzstichwort, Einsatzort und der Einsatzmitteilung versenden.", "3 Vollzugriff"},
    {"alarmtransmitterCentral", 4, "einen Alarm mit Leitstellenniveau versenden", "4 Leitstelle"},
}};

const QString failedText = QStringLiteral("Fehler beim authentifizieren! Falscher AccessKey?");

// The hook takes no argument, so the level and the transfer mode are put into Core before it is
// called.
void switchControls(int level)
{
    // Below level 2 only a tone alarm can be sent; the stored transfer mode stays as it is.
    if (level < 2)
        Core::transferMode.set(1);
    if (auto fn = UiHooks::enableFunctions.get())
        fn();
}

} // namespace

Auth::Auth()
{
    // A throw leaves m_servURL unassigned and therefore null, which is the sign run() checks
    // before using the address. The reason is kept because the constructor itself logs nothing.
    try {
        m_servURL = QStringLiteral("https://") + ServiceAddress::serviceHost()
            + QStringLiteral("/api/alarmtransmitter-authentication?accesskey=");
    } catch (const IoFailure& e) {
        m_malformed = e.message();
    } catch (const std::exception& e) {
        m_malformed = QString::fromLocal8Bit(e.what());
    }
}

void Auth::run()
{
    Logger* log = Core::logger();
    try {
        if (m_servURL.isNull()) {
            log->severe(QStringLiteral("Auth: MalinformedURLe: ") + ServiceAddress::withoutAccessKey(m_malformed));
            return;
        }
        // m_servURL ends at "accesskey=", so it can be logged; the complete url built next carries
        // the key and must stay out of the log.
        log->fine(QStringLiteral("Authing: ") + m_servURL);
        const QString url = m_servURL + TextKit::formEncode(Core::accessKey.get());

        QStringList lines;
        try {
            lines = HttpClient::get(url);
        } catch (const IoFailure& e) {
            // A failed request says nothing about the key's level, so Core::authed and Core::level
            // are left as they were.
            UiHooks::showMessage(failedText);
            log->warning(QStringLiteral("Auth: IOE ") + ServiceAddress::withoutAccessKey(e.message()));
            return;
        }

        for (const QString& line : lines) {
            log->fine(QStringLiteral("Authing: Serverantwort: ") + line);
            if (!line.contains(QLatin1String("true"))) {
                log->severe(QStringLiteral("Authing: error! true not found in server reply"));
                UiHooks::showMessage(failedText);
                continue;
            }
            const LevelEntry* found = nullptr;
            // A line with "true" and "alarmtransmitterText" fails the first two entries and stops
            // at the third, giving level 3.
            for (const LevelEntry& entry : levels) {
                if (line.contains(QLatin1String(entry.marker))) {
                    found = &entry;
                    break;
                }
            }
            // The service agreed but named no known level: the station counts as not
            // authenticated, and the remaining lines are not read.
            if (!found) {
                Core::authed.set(false);
                log->warning(QStringLiteral("Auth: unbekanntes level"));
                return;
            }
            Core::authed.store(true);
            Core::level.store(found->level);
            log->info(QStringLiteral("Erfolgreich authentifiziert: ") + QString::number(found->level));
            UiHooks::showMessage(QStringLiteral("Erfolgreich freigeschaltet: Sie können ")
                                 + QString::fromUtf8(found->canText));
            if (auto fn = UiHooks::authButtonText.get())
                fn(QString::fromUtf8(found->buttonText));
            switchControls(found->level);
        }
    } catch (const std::exception& e) {
        log->severe(QStringLiteral("Auth: ") + ServiceAddress::withoutAccessKey(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        log->severe(QStringLiteral("Auth: unbekannter Fehler"));
    }
}

void Auth::start()
{
    // The thread's copy of the shared pointer keeps the object alive after start() has returned.
    // The address is fixed here, while the access key is read later, in run().
    auto auth = std::make_shared<Auth>();
    std::thread([auth] {
        try {
            auth->run();
        } catch (...) {
            // run() catches everything itself; nothing may leave a thread.
        }
    }).detach();
}
