#pragma once
// One IMAP or IMAPS connection (libetpan), used by one thread only: the receive thread that
// owns it. Other threads reach it through a wake-up descriptor that ends a waiting IDLE.
#include "MailError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

struct mailimap;

class ImapSession {
public:
    enum class WaitEnd { ServerData, Woken, TimedOut };

    ImapSession();
    ~ImapSession(); // LOGOUT when logged in, then close
    ImapSession(const ImapSession&) = delete;
    ImapSession& operator=(const ImapSession&) = delete;

    // Each throws MailError. With `tls` the server's certificate is checked before LOGIN.
    void connect(const QString& host, int port, bool tls, const QString& extraCaFile);
    void login(const QString& user, const QString& password);
    // SELECT (read-write). False when the server has no such mailbox.
    bool select(const QString& mailbox);
    // Whether a mailbox is selected on a connection that is still there.
    bool isOpen() const;
    // Opens `mailbox` read-only (EXAMINE), on a new connection with the same server and login
    // when the old one is gone. False when the server has no such mailbox.
    bool reopenReadOnly(const QString& mailbox);
    uint32_t uidValidity() const;
    uint32_t uidNext() const;
    bool hasIdle();

    struct Entry {
        uint32_t uid;
        uint32_t size; // RFC822.SIZE
    };
    // The messages with a UID above `after`, ascending.
    std::vector<Entry> uidsAfter(uint32_t after);
    // The whole message, without setting \Seen. Empty when the server no longer has it.
    QByteArray fetchPeek(uint32_t uid);

    void noop();
    // IDLE, then wait until the server sends something, `wakeFd` becomes readable or the time
    // runs out; then DONE. Throws on a connection the server ended (FolderClosed).
    WaitEnd idle(int wakeFd, int timeoutMs);

    static constexpr int timeoutSeconds = 30;

private:
    MailError failure(int code, const QString& what);
    bool open(const QString& mailbox, bool readOnly);
    // Data already read from the server, in the stream's buffer or decrypted by the TLS layer,
    // that a wait on the socket alone would not see.
    bool hasBufferedData() const;

    mailimap* m_imap = nullptr;
    QByteArray m_host;
    int m_port = 0;
    bool m_tls = false;
    QString m_caFile;
    QString m_user;
    QString m_password;
    bool m_loggedIn = false;
    bool m_selected = false;
    bool m_lost = false; // the server ended the connection
};
