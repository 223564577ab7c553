#pragma once
// Decoding of the bytes a decoder sends. The Swissphone, Oelmann and relay texts use the
// platform's default character set, which on the stations is windows-1252; the Polarion Box
// sends ISO 8859-1. Both are one byte per character, so a chunk decodes on its own.
#include <QByteArray>
#include <QString>

namespace SerialText {
// windows-1252; the five unassigned bytes (81, 8D, 8F, 90, 9D) keep their C1 code points.
QString fromWindows1252(const QByteArray& bytes);
QString fromLatin1(const QByteArray& bytes);
// The first byte as two upper-case hexadecimal digits ("0D").
QString hexByte(char byte);
}
