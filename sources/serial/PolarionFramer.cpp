/*
 * Walks through the phases Header, Skip and Message, one chunk at a time, and returns to Header
 * after each alarm, so every message needs a header of its own.
 */
#include "serial/PolarionFramer.h"

#include "serial/SerialText.h"

void PolarionFramer::handle(const QByteArray& chunk, FramerActions& out)
{
    const char first = chunk[0];
    switch (m_phase) {
    case Phase::Header:
        if (first == 0x0D) {
            if (m_two)
                m_secondCr = true;
            else
                m_one = true;
        } else if (first == 0x0A) {
            // In the plain sequence CR, LF, CR, LF the chunks set m_one, m_two and m_secondCr in
            // turn, and the last LF moves on to Skip.
            if (m_one) {
                if (m_secondCr)
                    m_phase = Phase::Skip;
                else
                    m_two = true;
            }
        } else {
            m_one = m_two = false;
        }
        return;
    case Phase::Skip:
        if (first == 0x0D)
            m_lineCr = true;
        else if (first == 0x0A) {
            if (m_lineCr)
                m_phase = Phase::Message;
        } else
            m_lineCr = false;
        return;
    case Phase::Message:
        if (first == 0x0D)
            m_endCr = true;
        else if (first == 0x0A) {
            // Text does not clear m_endCr: "AB", CR, "CD", LF raises "ABCD". An LF before the
            // first CR is dropped.
            if (m_endCr) {
                raiseAlarm(out, QStringLiteral("Schnittelle SP: Alarm wird ausgelöst."),
                    QStringLiteral("SP Alarm an AlertParser gegangen: "), Level::Info);
                m_one = m_two = m_secondCr = m_lineCr = m_endCr = false;
                m_phase = Phase::Header;
            }
        } else
            m_sbMsg += SerialText::fromLatin1(chunk);
        return;
    }
}
