#pragma once
// A scripted mail server on loopback (plain TCP) for the protocol corners a real server will
// not produce on demand: a line that goes dead in the middle of a poll, a BYE during IDLE.
// The test gives the greeting and the script; the server records every line the client sends,
// one list per session, and serves one session at a time on a thread of its own.
//
//   FakeMailServer server("+OK ready\r\n", [](FakeMailServer::Session& s, const QByteArray& line) {
//       s.say(line == "QUIT" ? "+OK bye\r\n" : "+OK\r\n");
//       return line != "QUIT"; // false ends the session
//   });
#include <QByteArray>
#include <QByteArrayList>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class FakeMailServer {
public:
    class Session {
    public:
        // Writes `bytes` to the client as they stand (CRLF included).
        void say(const QByteArray& bytes);
        // 0 for the first session, 1 for the second, ...
        int index() const { return m_index; }

    private:
        friend class FakeMailServer;
        Session(int fd, int index) : m_fd(fd), m_index(index) {}
        int m_fd;
        int m_index;
    };
    // Called on the server's thread with each line the client sent, without its CRLF; returns
    // false to end the session (the server closes the connection).
    using Script = std::function<bool(Session&, const QByteArray& line)>;

    FakeMailServer(QByteArray greeting, Script script);
    ~FakeMailServer(); // closes the listener and a session still open, and joins
    FakeMailServer(const FakeMailServer&) = delete;
    FakeMailServer& operator=(const FakeMailServer&) = delete;

    int port() const { return m_port; }
    // The lines of every session so far, one list per session (deep copies).
    std::vector<QByteArrayList> sessions() const;

private:
    void serve();
    void session(int fd, int index);

    QByteArray m_greeting;
    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    int m_open = -1; // the session's socket while one runs
    mutable std::mutex m_mutex;
    std::vector<QByteArrayList> m_sessions;
    std::thread m_thread;
};
