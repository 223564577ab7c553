/*
 * Turns each chunk it is handed into one relay action and keeps nothing between chunks.
 */
#include "serial/RelayFramer.h"

#include "serial/SerialText.h"

FramerActions RelayFramer::start()
{
    return {FramerAction::log(Level::Fine, QStringLiteral("SerialReader für binäres Relais gestartet."))};
}

FramerActions RelayFramer::finish()
{
    return {FramerAction::log(Level::Info, QStringLiteral("Binäre Schnittstelle geschlossen."))};
}

void RelayFramer::handle(const QByteArray& chunk, FramerActions& out)
{
    // The whole chunk is compared, so "1" gives RelaySend, while "11" or "1" with a line end gives
    // RelayOther.
    out.push_back(FramerAction::relay(SerialText::fromWindows1252(chunk) == QLatin1String("1")));
}
