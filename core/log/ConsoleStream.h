#pragma once
// Writes a whole line to standard output or standard error in one write, so that lines of
// different threads never mix. The stream is named at each call, not cached: once the window's
// log console has redirected the process's streams, lines go there.
#include <QByteArray>

#include <cstdio>

namespace ConsoleStream {
// False when the stream refused the bytes.
bool writeLine(FILE* stream, const QByteArray& bytes);
}
