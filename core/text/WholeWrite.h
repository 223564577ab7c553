#pragma once
// Writing a whole buffer to a file device.
#include <QByteArray>
#include <QIODevice>

// Writes all of `data`. A short write (the disk filled up part-way) is followed by a write of
// the rest, which fails with the cause ("No space left on device") rather than leaving
// "Unknown error" in the device's errorString().
bool writeWhole(QIODevice& device, const QByteArray& data);
