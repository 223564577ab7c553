#include "log/ConsoleStream.h"

#include <cerrno>

#ifdef _WIN32
bool ConsoleStream::writeLine(FILE* stream, const QByteArray& bytes)
{
    // The stream's own lock keeps one fwrite whole against other threads.
    const size_t n = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    return n == static_cast<size_t>(bytes.size()) && std::fflush(stream) == 0;
}
#else
#include <unistd.h>

bool ConsoleStream::writeLine(FILE* stream, const QByteArray& bytes)
{
    // Hold the stdio lock so text other code has buffered on the same stream goes out first
    // and no other thread's line can come between; then hand the line to the system at once.
    flockfile(stream);
    bool ok = std::fflush(stream) == 0;
    const int fd = fileno(stream);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    funlockfile(stream);
    return ok;
}
#endif
