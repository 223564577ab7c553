/*
 * Collects Swissphone chunks into a message and raises the alarm at the end mark. handle() looks
 * only at the first byte of each chunk and remembers in two flags how much of the CR, LF, NUL
 * sequence has gone by. The flags outlast the call, so the result depends on how the port cuts the
 * stream into chunks.
 */
#include "serial/SwissphoneFramer.h"

#include "serial/SerialText.h"

FramerActions SwissphoneFramer::start()
{
    const QString started = QStringLiteral("SerialReader für Swissphone gestartet");
    return {FramerAction::event(started), FramerAction::log(Level::Fine, started)};
}

FramerActions SwissphoneFramer::finish()
{
    return {FramerAction::log(Level::Info, QStringLiteral("SP: Schnittstelle geschlossen."))};
}

void SwissphoneFramer::handle(const QByteArray& chunk, FramerActions& out)
{
    // Needs a chunk of at least one byte. CR, LF and NUL arriving together in one chunk count as
    // CR alone.
    switch (chunk[0]) {
    case 0x0D:
        m_one = true;
        if (m_devPrint)
            out.push_back(FramerAction::log(Level::Fine, QStringLiteral("SerialReader 1. Bedingung erfüllt")));
        break;
    case 0x0A:
        // An LF without a CR before it changes no flag and is simply added to the text.
        if (m_one) {
            m_two = true;
            if (m_devPrint)
                out.push_back(FramerAction::log(Level::Fine, QStringLiteral("SerialReader 1. und 2. Bedingung erfüllt")));
        }
        break;
    case 0x00:
        if (m_one && m_two) {
            raiseAlarm(out, QStringLiteral("Schnittelle SP: Alarm wird ausgelöst."),
                QStringLiteral("SP Alarm an AlertParser gegangen: "), Level::Info);
            out.push_back(FramerAction::log(Level::Fine, QStringLiteral("SP one two auf false")));
            m_one = m_two = false;
            return; // the end mark is not part of the message
        }
        if (m_devPrint)
            m_one = m_two = false;
        break;
    default:
        // Any other first byte breaks the sequence, so it has to begin again with a CR.
        m_one = m_two = false;
        break;
    }
    m_sbMsg += SerialText::fromWindows1252(chunk);
}
