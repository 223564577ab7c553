/*
 * Collects text chunks in m_sbMsg until an ETX chunk hands them on through raiseAlarm(); start()
 * and finish() only log.
 */
#include "serial/OelmannFramer.h"

#include "serial/SerialText.h"

FramerActions OelmannFramer::start()
{
    return {FramerAction::log(Level::Info, QStringLiteral("SerialReader für Oelmann gestartet"))};
}

FramerActions OelmannFramer::finish()
{
    return {FramerAction::log(Level::Info, QStringLiteral("OE: Schnittstelle geschlossen."))};
}

void OelmannFramer::handle(const QByteArray& chunk, FramerActions& out)
{
    // feed() has dropped empty chunks, so there is a first byte. It decides for the whole chunk:
    // "A", "B", ETX raises the alarm "AB", while a chunk of LF followed by "C" is dropped with its
    // "C".
    switch (chunk[0]) {
    case 0x3C:
    case 0x0D:
    case 0x0A:
        return;
    case 0x03:
        if (!m_sbMsg.isEmpty())
            raiseAlarm(out, QStringLiteral("Schnittelle OE: Alarm wird ausgelöst."),
                QStringLiteral("OE Alarm an AlertParser gegangen: "), Level::Finest);
        else
            out.push_back(FramerAction::log(Level::Fine, QStringLiteral("OE Alarm zeichen aber sbMsg noch leer...")));
        return;
    default:
        m_sbMsg += SerialText::fromWindows1252(chunk);
        return;
    }
}
