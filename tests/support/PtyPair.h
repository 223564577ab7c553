#pragma once
// A pair of connected pseudo-terminals made by socat: the program opens port(), the test plays
// the decoder on the other end (peer). Pause at least 200 ms between chunks that must arrive
// as separate reads.
//
//   PtyPair pty;
//   ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
//   ... connect to pty.port() ...
//   pty.send("ABC"); pty.pause(); pty.send("\r");
//   QByteArray seen = pty.receive(5, 1000);
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>

class PtyPair {
public:
    PtyPair() = default;
    ~PtyPair(); // stop()
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Starts socat and opens the peer end; false with errorString() on failure.
    bool start();
    // Ends socat (by its pid) and closes the peer end: the program's side sees a hang-up.
    void stop();
    // Ends socat and starts it again on the same link names, as a decoder unplugged and
    // plugged in again: the program's open end hangs up, the name then leads to a new
    // pseudo-terminal. False with errorString().
    bool restart();
    QString errorString() const { return m_error; }

    QString port() const; // the program's end (a link to /dev/pts/N)
    QString peer() const; // the decoder's end

    // Writes all bytes to the peer end in one write.
    bool send(const QByteArray& bytes);
    // Sleeps long enough that the next send arrives as a read of its own.
    static void pause(int ms = 250);
    // Reads from the peer end until `count` bytes came or `timeoutMs` passed.
    QByteArray receive(int count, int timeoutMs);

private:
    bool launch();

    std::unique_ptr<QTemporaryDir> m_dir;
    pid_t m_pid = -1;
    int m_peerFd = -1;
    QString m_error;
};
