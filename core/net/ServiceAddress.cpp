/*
 * Checks the configured parts of the service address before they are joined into a host, and
 * removes access keys from texts meant for logs. Both host builders go through host(), which
 * throws instead of returning a doubtful name.
 */
#include "net/ServiceAddress.h"

#include "base/Core.h"
#include "base/IoFailure.h"
#include "text/TextKit.h"

namespace {

// Compares code units because QChar's own letter test would also accept characters such as "ü".
bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

} // namespace

bool ServiceAddress::isHostLabel(const QString& text)
{
    if (text.isEmpty() || text.size() > 63)
        return false;
    for (QChar c : text)
        if (!isAsciiAlnum(c) && c != QLatin1Char('-'))
            return false;
    return true;
}

bool ServiceAddress::isDomain(const QString& text)
{
    QString name = text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        name = text.left(colon);
        const QString port = text.mid(colon + 1);
        // Five digits at most keep the number small, and the digit check refuses signs and a
        // second colon. "70000" passes both and fails the range check.
        if (port.isEmpty() || port.size() > 5)
            return false;
        for (QChar c : port)
            if (c.unicode() < u'0' || c.unicode() > u'9')
                return false;
        const auto value = TextKit::parseInt(port);
        if (!value || *value < 1 || *value > 65535)
            return false;
    }
    if (name.isEmpty() || name.size() > 253)
        return false;
    // split() keeps empty parts, so "a..b" or a trailing dot yields an empty label and is refused.
    for (const QString& label : name.split(QLatin1Char('.')))
        if (!isHostLabel(label))
            return false;
    return true;
}

// devMode must be a single label; the domain may carry a port, which stays in the result.
QString ServiceAddress::host(const QString& devMode, const QString& domain)
{
    if (!isHostLabel(devMode) || !isDomain(domain))
        throw IoFailure(QStringLiteral("Malformed service address: devMode \"") + devMode
                        + QStringLiteral("\", service domain \"") + domain + QStringLiteral("\""));
    return devMode + QLatin1Char('.') + domain;
}

QString ServiceAddress::serviceHost() { return host(Core::devMode.get(), Core::serviceDomain.get()); }

QString ServiceAddress::versionHost() { return host(QStringLiteral("www"), Core::serviceDomain.get()); }

// The marker stays and the key after it goes, for each occurrence: in "x?accesskey=AB12&y=1" the
// key runs from 12 to 16, leaving "x?accesskey=&y=1".
QString ServiceAddress::withoutAccessKey(const QString& text)
{
    static const QString marker = QStringLiteral("accesskey=");
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(marker, from, Qt::CaseInsensitive);
        if (at < 0) {
            out += QStringView(text).mid(from);
            return out;
        }
        const qsizetype keyStart = at + marker.size();
        out += QStringView(text).mid(from, keyStart - from);
        qsizetype end = keyStart;
        while (end < text.size() && text.at(end) > QLatin1Char(' ') && text.at(end) != QLatin1Char('&')
               && text.at(end) != QLatin1Char('#'))
            ++end;
        from = end;
    }
}
