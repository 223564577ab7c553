/*
 * Runs one POP3 poll through libetpan: connect(), login(), list(), then retrieve() and
 * markDeleted() by the message numbers from list(), and quit() to make the deletions final. Failed
 * libetpan calls leave as a MailError built by failure(). The way a session ends decides what
 * happens on the server: quit() commits, while the destructor closes the stream itself and so
 * discards the deletion marks.
 */
#include "Pop3Session.h"

#include "TlsPeerCheck.h"

#include <libetpan/libetpan.h>

#include <cstdlib>

namespace {

// The server's last reply line, as far as it tells why (never the command we sent).
QString serverReply(mailpop3* pop)
{
    if (!pop || !pop->pop3_response)
        return QString();
    return QStringLiteral(" (") + QString::fromUtf8(pop->pop3_response).left(200) + QStringLiteral(")");
}

} // namespace

Pop3Session::Pop3Session()
    : m_pop(mailpop3_new(0, nullptr))
{
    if (m_pop)
        mailpop3_set_timeout(m_pop, timeoutSeconds);
}

Pop3Session::~Pop3Session()
{
    if (!m_pop)
        return;
    // No QUIT: dropping the line leaves every message on the server.
    if (m_pop->pop3_stream) {
        mailstream_close(m_pop->pop3_stream);
        // Must be null before mailpop3_free(), which sends QUIT on a stream that is still set and
        // would so commit the deletions.
        m_pop->pop3_stream = nullptr;
    }
    // The message list is freed by QUIT only; after a dropped line it is ours to free.
    if (carray* tab = m_pop->pop3_msg_tab) {
        for (unsigned i = 0; i < carray_count(tab); ++i) {
            auto* info = static_cast<mailpop3_msg_info*>(carray_get(tab, i));
            if (info) {
                free(info->msg_uidl);
                free(info);
            }
        }
        carray_free(tab);
        m_pop->pop3_msg_tab = nullptr;
    }
    mailpop3_free(m_pop);
}

MailError Pop3Session::failure(int code, const QString& what) const
{
    // A dropped connection has no kind of its own here and stays Store, unlike in the IMAP
    // session.
    MailError::Kind kind = MailError::Kind::Store;
    if (code == MAILPOP3_ERROR_SSL)
        kind = MailError::Kind::Tls;
    else if (code == MAILPOP3_ERROR_BAD_USER || code == MAILPOP3_ERROR_BAD_PASSWORD)
        kind = MailError::Kind::Auth;
    return MailError(kind, what + QStringLiteral(" fehlgeschlagen, POP3-Fehler ") + QString::number(code)
                               + serverReply(m_pop));
}

void Pop3Session::connect(const QString& host, int port, bool tls, const QString& extraCaFile)
{
    if (!m_pop)
        throw MailError(MailError::Kind::Store, QStringLiteral("POP3: kein Speicher"));
    // 65536 would become port 0 in the cast below, so the range is tested first.
    if (port <= 0 || port > 65535)
        throw MailError(MailError::Kind::Store, QStringLiteral("ungültiger Port ") + QString::number(port));
    m_host = host.toUtf8();
    const int rc = tls ? mailpop3_ssl_connect_with_callback(m_pop, m_host.constData(), static_cast<uint16_t>(port),
                                                            TlsPeerCheck::serverNameCallback, m_host.data())
                       : mailpop3_socket_connect(m_pop, m_host.constData(), static_cast<uint16_t>(port));
    if (rc != MAILPOP3_NO_ERROR)
        throw failure(rc, QStringLiteral("Verbindung zu ") + host + QStringLiteral(":") + QString::number(port));
    if (tls) {
        // The certificate chain exists only after the handshake, and the check must come before
        // login() sends the password.
        const QString why = TlsPeerCheck::verify(m_pop->pop3_stream, host, extraCaFile);
        if (!why.isEmpty())
            throw MailError(MailError::Kind::Tls, QStringLiteral("TLS: ") + why);
    }
}

void Pop3Session::login(const QString& user, const QString& password)
{
    const QByteArray u = user.toUtf8();
    const QByteArray p = password.toUtf8();
    int rc = mailpop3_user(m_pop, u.constData());
    // The password is sent only when the server took the user name; a refusal of either is
    // reported as Auth.
    if (rc == MAILPOP3_NO_ERROR)
        rc = mailpop3_pass(m_pop, p.constData());
    if (rc != MAILPOP3_NO_ERROR)
        throw failure(rc, QStringLiteral("Anmeldung"));
}

std::vector<Pop3Session::Entry> Pop3Session::list()
{
    // The table stays the session's property and is not freed here; the entries returned are
    // copies.
    carray* messages = nullptr;
    const int rc = mailpop3_list(m_pop, &messages);
    if (rc != MAILPOP3_NO_ERROR)
        throw failure(rc, QStringLiteral("LIST"));
    std::vector<Entry> out;
    for (unsigned i = 0; messages && i < carray_count(messages); ++i) {
        auto* info = static_cast<mailpop3_msg_info*>(carray_get(messages, i));
        if (!info || info->msg_deleted)
            continue;
        // UIDL is optional in POP3, so uidl may be empty, and a caller cannot then recognise the
        // message by it in a later session.
        out.push_back({info->msg_index, info->msg_uidl ? QByteArray(info->msg_uidl) : QByteArray(), info->msg_size});
    }
    return out;
}

QByteArray Pop3Session::retrieve(unsigned index)
{
    char* text = nullptr;
    size_t length = 0;
    const int rc = mailpop3_retr(m_pop, index, &text, &length);
    if (rc != MAILPOP3_NO_ERROR)
        throw failure(rc, QStringLiteral("RETR ") + QString::number(index));
    // Copied by length, so zero bytes in the mail survive, and before the buffer is given back.
    QByteArray out(text, static_cast<qsizetype>(length));
    mailpop3_retr_free(text);
    return out;
}

void Pop3Session::markDeleted(unsigned index)
{
    const int rc = mailpop3_dele(m_pop, index);
    if (rc != MAILPOP3_NO_ERROR)
        throw failure(rc, QStringLiteral("DELE ") + QString::number(index));
}

void Pop3Session::quit()
{
    // On a throw the caller cannot tell whether the marked messages were removed.
    const int rc = mailpop3_quit(m_pop);
    if (rc != MAILPOP3_NO_ERROR)
        throw failure(rc, QStringLiteral("QUIT"));
}
