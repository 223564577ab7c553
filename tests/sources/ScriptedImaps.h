#pragma once
// A scripted IMAPS server (OpenSSL, loopback, the test CA's certificate) for the protocol
// corners a real server will not produce on demand. The mailbox starts empty; the first IDLE
// of the first session brings mail 1, after which the script decides:
//   ExistsInFetchReply: the reply to fetching mail 1 also reports mail 2; no IDLE after that
//     says anything, so mail 2 is seen only by asking again.
//   ExistsInTheTlsRecord: the continuation of that IDLE and the report of mail 1 come in one
//     TLS record whose first 8192 bytes (libetpan's read size) are the continuation line: the
//     report sits decrypted in the TLS layer while the socket is empty.
//   FetchRefusedOnce: the first UID FETCH after that IDLE is answered NO; later ones work.
// Mails are those of `mails`, UID i + 1 for index i.
#include "LoopbackListener.h"

#include "support/TestCerts.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QThread>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <thread>


class ScriptedImaps {
public:
    enum class Script { ExistsInFetchReply, ExistsInTheTlsRecord, FetchRefusedOnce };

    ScriptedImaps(Script script, const TestCerts& certs, QByteArrayList mails)
        : m_script(script), m_mails(std::move(mails))
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        EXPECT_EQ(SSL_CTX_use_certificate_chain_file(m_ctx, certs.serverCert().toLocal8Bit().constData()), 1);
        EXPECT_EQ(SSL_CTX_use_PrivateKey_file(m_ctx, certs.serverKey().toLocal8Bit().constData(), SSL_FILETYPE_PEM), 1);
        m_listen = listenOnLoopback(m_port);
        EXPECT_NE(m_port, 0);
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedImaps()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        const int client = m_client.load();
        if (client >= 0)
            ::shutdown(client, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        SSL_CTX_free(m_ctx);
    }
    ScriptedImaps(const ScriptedImaps&) = delete;
    ScriptedImaps& operator=(const ScriptedImaps&) = delete;

    int port() const { return m_port; }
    int sessions() const { return m_sessions.load(); }

private:
    void serve()
    {
        while (!m_stop) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            m_client = fd;
            SSL* ssl = SSL_new(m_ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                ++m_sessions;
                session(ssl);
            }
            SSL_free(ssl);
            m_client = -1;
            ::close(fd);
        }
    }
    static void say(SSL* ssl, const QByteArray& s) { SSL_write(ssl, s.constData(), int(s.size())); }

    void session(SSL* ssl)
    {
        say(ssl, "* OK [CAPABILITY IMAP4rev1 IDLE] scripted ready\r\n");
        QByteArray buf;
        QByteArray idleTag;
        char c[4096];
        for (;;) {
            const int n = SSL_read(ssl, c, sizeof c);
            if (n <= 0)
                return;
            buf.append(c, n);
            qsizetype eol;
            while ((eol = buf.indexOf("\r\n")) >= 0) {
                const QByteArray line = buf.left(eol);
                buf.remove(0, eol + 2);
                if (line == "DONE") {
                    say(ssl, idleTag + " OK Idle completed\r\n");
                    continue;
                }
                const QByteArrayList words = line.split(' ');
                const QByteArray tag = words.value(0);
                const QByteArray verb = words.value(1).toUpper();
                if (verb == "CAPABILITY") {
                    say(ssl, "* CAPABILITY IMAP4rev1 IDLE\r\n" + tag + " OK done\r\n");
                } else if (verb == "LOGIN" || verb == "NOOP") {
                    say(ssl, tag + " OK done\r\n");
                } else if (verb == "SELECT" || verb == "EXAMINE") {
                    say(ssl, "* " + QByteArray::number(m_visible) + " EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n* OK [UIDNEXT "
                                 + QByteArray::number(m_visible + 1) + "] ok\r\n" + tag + " OK selected\r\n");
                } else if (verb == "UID") {
                    uidFetch(ssl, tag, words.value(3), line.contains("BODY.PEEK"));
                } else if (verb == "IDLE") {
                    idleTag = tag;
                    idle(ssl);
                } else if (verb == "LOGOUT") {
                    say(ssl, "* BYE logging out\r\n" + tag + " OK done\r\n");
                    return;
                } else {
                    say(ssl, tag + " BAD unknown\r\n");
                }
            }
        }
    }

    void idle(SSL* ssl)
    {
        if (m_idles++ != 0 || m_visible != 0) {
            say(ssl, "+ idling\r\n");
            return;
        }
        m_visible = 1;
        if (m_script == Script::ExistsInTheTlsRecord) {
            QByteArray record = "+ " + QByteArray(8192 - 4, 'w') + "\r\n";
            say(ssl, record + "* 1 EXISTS\r\n"); // one write, one record
            return;
        }
        say(ssl, "+ idling\r\n");
        QThread::msleep(100);
        say(ssl, "* 1 EXISTS\r\n");
        if (m_script == Script::FetchRefusedOnce)
            m_refuseNext = true;
    }

    void uidFetch(SSL* ssl, const QByteArray& tag, const QByteArray& set, bool body)
    {
        if (m_refuseNext) {
            m_refuseNext = false;
            say(ssl, tag + " NO [SERVERBUG] try again\r\n");
            return;
        }
        const int from = set.split(':').value(0).toInt();
        const int to = set.contains(':') ? m_visible : from;
        QByteArray reply;
        for (int uid = from; uid <= to && uid <= m_visible; ++uid) {
            const QByteArray& mail = m_mails.value(uid - 1);
            reply += "* " + QByteArray::number(uid) + " FETCH (UID " + QByteArray::number(uid);
            if (body)
                reply += " BODY[] {" + QByteArray::number(mail.size()) + "}\r\n" + mail + ")\r\n";
            else
                reply += " RFC822.SIZE " + QByteArray::number(mail.size()) + ")\r\n";
        }
        if (body && m_script == Script::ExistsInFetchReply && from == 1 && m_visible == 1) {
            m_visible = 2;
            reply += "* 2 EXISTS\r\n";
        }
        say(ssl, reply + tag + " OK fetched\r\n");
    }

    Script m_script;
    QByteArrayList m_mails;
    SSL_CTX* m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sessions{0};
    // Used by the server thread only.
    int m_visible = 0;
    int m_idles = 0;
    bool m_refuseNext = false;
    std::thread m_thread;
};
