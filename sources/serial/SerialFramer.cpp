/*
 * Picks the framer for a device type and runs chunks through it. feed() queues the optional dump
 * and then lets the subclass's handle() add its actions to the same list, so the reader can carry
 * them out in order. Framers that collect text keep it in m_sbMsg and end a message with
 * raiseAlarm().
 */
#include "serial/SerialFramer.h"

#include "serial/OelmannFramer.h"
#include "serial/PolarionFramer.h"
#include "serial/RelayFramer.h"
#include "serial/SerialText.h"
#include "serial/SwissphoneFramer.h"

std::unique_ptr<SerialFramer> SerialFramer::create(int deviceType, bool devPrint)
{
    switch (deviceType) {
    case 0: return std::make_unique<RelayFramer>();
    case 1: return std::make_unique<SwissphoneFramer>(devPrint);
    case 2: return std::make_unique<OelmannFramer>(devPrint);
    case 3: return std::make_unique<PolarionFramer>();
    default: return nullptr;
    }
}

FramerActions SerialFramer::feed(const QByteArray& chunk)
{
    FramerActions out;
    if (chunk.isEmpty())
        return out;
    if (m_dump) {
        QString text = SerialText::hexByte(chunk[0]) + QLatin1Char(' ');
        // Only the chunk's first byte is dumped; the line breaks after the 13th, 26th and so on.
        if (++m_dumped % 13 == 0)
            text += QLatin1Char('\n');
        out.push_back(FramerAction::dump(text));
    }
    handle(chunk, out);
    return out;
}

FramerActions SerialFramer::frame(int deviceType, bool devPrint, const QList<QByteArray>& chunks)
{
    FramerActions out;
    auto framer = create(deviceType, devPrint);
    // An unknown device type gives an empty list, without even the start and finish actions.
    if (!framer)
        return out;
    auto append = [&out](FramerActions more) {
        out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    append(framer->start());
    for (const auto& chunk : chunks)
        append(framer->feed(chunk));
    append(framer->finish());
    return out;
}

// Queues event, alarm and log line in that order. It does not check for an empty message; that is
// up to the calling framer.
void SerialFramer::raiseAlarm(FramerActions& out, const QString& eventText, const QString& logPrefix, Level logLevel)
{
    const QString text = m_sbMsg;
    out.push_back(FramerAction::event(eventText));
    out.push_back(FramerAction::alarm(text));
    out.push_back(FramerAction::log(logLevel, logPrefix + text));
    m_sbMsg = QString();
}
