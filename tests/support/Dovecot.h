#pragma once
// A real Dovecot (IMAP, IMAPS with IDLE, POP3, POP3S) with its own configuration in a
// temporary folder, on free loopback ports, with one passwd-file user, a Maildir and the test
// CA's certificates. It listens on 127.0.0.1, on 127.0.0.2 (which no certificate names) and on
// 127.0.0.3 (where it shows the expired one). The certificate for "localhost" is shown only to a
// client that asks for that name (SNI); without it the server shows one for its addresses alone.
// Needs root (it runs its mail processes as nobody).
//
//   Dovecot dovecot;
//   ASSERT_TRUE(dovecot.start()) << dovecot.errorString().toStdString();
//   dovecot.deliver(Dovecot::mail("leitstelle@example.org", "Einsatz", "Stichwort: B3\r\n"));
//   ... a receiver on 127.0.0.1:dovecot.pop3sPort() with dovecot.caFile() ...
//   EXPECT_FALSE(dovecot.log().contains("Login:"));
//
// Runs as a child of the test process (ended with it, also after a crash); stopped by its pid
// with the object.
#include "support/TestCerts.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>

class Dovecot {
public:
    Dovecot();
    ~Dovecot(); // stop()
    Dovecot(const Dovecot&) = delete;
    Dovecot& operator=(const Dovecot&) = delete;

    // Writes the configuration and starts the server; waits until every port listens (at most
    // 15 s). `idle` false: a server that does not offer IDLE. False with errorString().
    bool start(bool idle = true);
    // Ends the server by its pid and waits until it is gone. Safe to call twice.
    void stop();
    // SIGKILL to the server and every process it started, as a crash or a power cut of the mail
    // host would end them: connections drop without a goodbye. The mailbox stays.
    void kill();
    // Starts the server again on the same ports, mailbox and certificates (after stop() or
    // kill()). False with errorString().
    bool restart();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    int imapPort() const { return m_ports[0]; }
    int imapsPort() const { return m_ports[1]; }
    int pop3Port() const { return m_ports[2]; }
    int pop3sPort() const { return m_ports[3]; }
    QString caFile() const { return m_certs.caFile(); }
    QString wrongCaFile() const { return m_certs.wrongCaFile(); }
    static QString user() { return QStringLiteral("tessuser"); }
    static QString password() { return QStringLiteral("s3cret-Pw"); }

    // Delivers one mail the way a local delivery agent does: written into Maildir/tmp, then
    // renamed into Maildir/new.
    bool deliver(const QByteArray& mail);
    // Mails in the mailbox (new and cur).
    int messageCount() const;
    // Dovecot's own log so far.
    QString log() const;
    // Drops every connection of the user (doveadm kick).
    bool kick();
    // Removes every mail from the mailbox (doveadm expunge).
    bool clearMailbox();
    // Mails in the mailbox flagged \Seen.
    int seenCount() const;

    // A small mail in RFC 5322 form (UTF-8 body, 8bit).
    static QByteArray mail(const QString& from, const QString& subject, const QString& body,
                           const QByteArray& contentType = "text/plain; charset=utf-8");

private:
    bool writeConfig(bool idle);
    bool launch();
    QString startOutput() const;
    QString path(const QString& relative) const { return m_dir->path() + QLatin1Char('/') + relative; }
    int runDoveadm(const QStringList& args) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    TestCerts m_certs;
    int m_ports[4] = {0, 0, 0, 0};
    pid_t m_pid = -1;
    QString m_error;
};
