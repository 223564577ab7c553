/*
 * Serves one client after another on its own thread: serve() accepts, and session() cuts the input
 * into lines, records each and passes it to the script. The mutex guards m_sessions and m_open,
 * which the test's thread also uses.
 */
#include "FakeMailServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

void FakeMailServer::Session::say(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from where the last one
        // stopped.
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return; // the client is gone; the next read ends the session
        done += n;
    }
}

FakeMailServer::FakeMailServer(QByteArray greeting, Script script)
    : m_greeting(std::move(greeting))
    , m_script(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so bind lets the kernel choose a free one and getsockname reads it
    // back.
    socklen_t len = sizeof a;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    ::listen(m_listen, 4);
    // Started last, because the thread uses the listening socket at once.
    m_thread = std::thread([this] { serve(); });
}

FakeMailServer::~FakeMailServer()
{
    ::shutdown(m_listen, SHUT_RDWR);
    {
        std::lock_guard lock(m_mutex);
        // Ends a read in progress; otherwise join() would wait for the client to hang up.
        if (m_open >= 0)
            ::shutdown(m_open, SHUT_RDWR);
    }
    m_thread.join();
    ::close(m_listen);
}

std::vector<QByteArrayList> FakeMailServer::sessions() const
{
    // Deep copies: nothing stays shared with the lists the server thread appends to.
    std::lock_guard lock(m_mutex);
    std::vector<QByteArrayList> out;
    for (const QByteArrayList& s : m_sessions) {
        QByteArrayList copy;
        for (const QByteArray& line : s)
            copy << QByteArray(line.constData(), line.size());
        out.push_back(copy);
    }
    return out;
}

void FakeMailServer::serve()
{
    for (int index = 0;; ++index) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_sessions.emplace_back();
            m_open = fd;
        }
        session(fd, index);
        {
            // Cleared before the close, so the destructor cannot shut down a descriptor number
            // that is already in use for something else.
            std::lock_guard lock(m_mutex);
            m_open = -1;
        }
        ::close(fd);
    }
}

void FakeMailServer::session(int fd, int index)
{
    Session s(fd, index);
    s.say(m_greeting);
    QByteArray buf;
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return;
        buf.append(chunk, n);
        qsizetype eol;
        // Reads do not follow line ends: "US" and then "ER a\r\nPA" give the line "USER a" and
        // leave "PA" in buf.
        while ((eol = buf.indexOf("\r\n")) >= 0) {
            const QByteArray line = buf.left(eol);
            buf.remove(0, eol + 2);
            {
                std::lock_guard lock(m_mutex);
                m_sessions.back() << line;
            }
            if (!m_script(s, line))
                return;
        }
    }
}
