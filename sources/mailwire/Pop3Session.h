#pragma once
// One POP3 or POP3S connection (libetpan). Deletions take effect only through quit(); a session
// destroyed without quit() drops the connection without QUIT, so a poll that failed half-way
// removes nothing from the server.
#include "MailError.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct mailpop3;

class Pop3Session {
public:
    struct Entry {
        unsigned index; // message number, from 1
        QByteArray uidl;
        quint64 size = 0; // as LIST gives it
    };

    Pop3Session();
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Each throws MailError. With `tls` the server's certificate is checked before anything else.
    void connect(const QString& host, int port, bool tls, const QString& extraCaFile);
    void login(const QString& user, const QString& password);
    std::vector<Entry> list();
    QByteArray retrieve(unsigned index);
    void markDeleted(unsigned index);
    // Ends the session with QUIT: the marked messages are removed.
    void quit();

    static constexpr int timeoutSeconds = 30;

private:
    MailError failure(int code, const QString& what) const;

    mailpop3* m_pop = nullptr;
    QByteArray m_host;
};
