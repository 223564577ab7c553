/*
 * Asks the version host for a short text reply and stores the number quoted in it in
 * Core::servVersion. run() builds the address, fetches it through HttpClient and gives each reply
 * line to handleLine, which stores a value only if the line passes its checks. A run that finds no
 * number leaves Core::servVersion as it was, so callers see the outcome only there and in the log.
 */
#include "net/UpdateCheck.h"

#include "base/Core.h"
#include "base/IoFailure.h"
#include "log/Logger.h"
#include "net/HttpClient.h"
#include "net/ServiceAddress.h"
#include "text/TextKit.h"

#include <QRegularExpression>

namespace {

void handleLine(Logger* log, const QString& line)
{
    log->fine(QStringLiteral("UpdateCheck: Serverantwort: ") + line);
    if (!line.contains(QLatin1String("true"))) {
        log->severe(QStringLiteral("Authing: error! true not found in server reply"));
        return;
    }
    if (!line.contains(QLatin1Char('"')))
        return;
    static const QRegularExpression quote(QStringLiteral("\""));
    // The number is taken from between the last two quotes: {"ok":true,"v":"57"} splits into {,
    // ok, :true,, v, :, 57 and }, and the second-to-last piece is 57.
    const QStringList pieces = TextKit::split(line, quote);
    // Fewer than two pieces have no second-to-last one: treated like a value that is no number.
    const QString piece = pieces.size() >= 2 ? pieces.at(pieces.size() - 2) : QString();
    const std::optional<int> value = TextKit::parseInt(piece);
    if (!value) {
        const QString why = pieces.size() >= 2
            ? QStringLiteral("not a decimal number: \"") + piece + QLatin1Char('"')
            : QStringLiteral("no second-to-last piece in ") + QString::number(pieces.size()) + QStringLiteral(" piece(s)");
        log->severe(QStringLiteral("UpdateChecker falschen Wert empfangen: l: ") + line + QStringLiteral(" r: ") + piece
                    + QStringLiteral(" e: ") + why);
        return;
    }
    Core::servVersion.store(*value);
}

} // namespace

void UpdateCheck::run()
{
    Logger* log = Core::logger();
    try {
        QString url;
        try {
            url = QStringLiteral("https://") + ServiceAddress::versionHost() + QStringLiteral("/api/version-tessaline");
        } catch (const IoFailure& e) {
            log->severe(QStringLiteral("UC MaURLe: ") + e.message());
        }
        // Still null when versionHost() threw, so no request goes out.
        if (!url.isNull()) {
            log->fine(QStringLiteral("UpdateCheck: ") + url);
            try {
                for (const QString& line : HttpClient::get(url))
                    handleLine(log, line);
            } catch (const IoFailure& e) {
                log->warning(QStringLiteral("UpdaterCheck konnte keine Verbindung herstellten. IOE: ") + e.message());
            }
        }
    } catch (const std::exception& e) {
        log->severe(QStringLiteral("UpdateCheck: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        log->severe(QStringLiteral("UpdateCheck: unbekannter Fehler"));
    }
    log->finest(QStringLiteral("End UpdateCheck"));
}

std::thread UpdateCheck::start()
{
    // The thread makes its own UpdateCheck and so refers to nothing of the caller's. The caller
    // has to join or detach the returned std::thread, since destroying it while joinable ends the
    // process.
    return std::thread([] {
        try {
            UpdateCheck().run();
        } catch (...) {
            // run() catches everything itself; nothing may leave a thread.
        }
    });
}
