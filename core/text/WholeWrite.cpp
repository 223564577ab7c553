/*
 * Repeats device.write() on the unwritten rest; empty data succeeds without a write, and zero
 * progress fails instead of looping.
 */
#include "text/WholeWrite.h"

bool writeWhole(QIODevice& device, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = device.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
