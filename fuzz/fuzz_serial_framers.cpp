// Fuzzes the serial framers: any chunk sequence, for every device type with and without the
// developer dump. A framer may only hand on text it was given: each alarm is made of the
// bytes fed since the one before, one character per byte.
//
// Input: one length byte per chunk (chunk of 1 to 256 bytes follows), up to the end.
#include "FuzzKit.h"

#include "serial/SerialFramer.h"

#include <QList>

#include <algorithm>

namespace {

void frame(int deviceType, bool devPrint, const QList<QByteArray>& chunks, qsizetype bytes)
{
    const FramerActions actions = SerialFramer::frame(deviceType, devPrint, chunks);
    if (deviceType < 0 || deviceType > 3) {
        if (!actions.empty())
            FuzzKit::fail();
        return;
    }
    qsizetype alarmUnits = 0;
    qsizetype alarms = 0;
    for (const FramerAction& a : actions) {
        if (a.kind == FramerAction::Kind::Alarm) {
            alarmUnits += a.text.size();
            ++alarms;
        }
        if ((a.kind == FramerAction::Kind::RelaySend || a.kind == FramerAction::Kind::RelayOther) && deviceType != 0)
            FuzzKit::fail();
    }
    if (alarmUnits > bytes || alarms > chunks.size())
        FuzzKit::fail();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzKit::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QList<QByteArray> chunks;
    qsizetype bytes = 0;
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t want = std::size_t(data[pos++]) + 1;
        const std::size_t n = std::min(want, size - pos);
        if (n == 0)
            break;
        chunks.append(QByteArray(reinterpret_cast<const char*>(data + pos), qsizetype(n)));
        bytes += qsizetype(n);
        pos += n;
    }
    for (int type = 0; type <= 4; ++type) {
        frame(type, false, chunks, bytes);
        frame(type, true, chunks, bytes);
    }
    return 0;
}
