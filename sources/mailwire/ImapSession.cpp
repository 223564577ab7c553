/*
 * Runs one IMAP connection through libetpan, from connecting and logging in to listing UIDs,
 * fetching messages and waiting in IDLE. The calls build on each other: connect(), login(), a
 * mailbox opened by select() or reopenReadOnly(), then the fetches. failure() turns libetpan's
 * error codes into a MailError and marks the session as lost when the connection is unusable;
 * isOpen(), reopenReadOnly() and the destructor go by that mark. connect() and login() keep their
 * arguments, so reopenReadOnly() can build a fresh connection by itself.
 */
#include "ImapSession.h"

#include "TlsPeerCheck.h"

#include <gnutls/gnutls.h>
#include <libetpan/libetpan.h>
#include <libetpan/libetpan_version.h>
#include <libetpan/mailstream_ssl.h>

#ifndef USE_SSL
extern "C" mailstream_low_driver* mailstream_ssl_driver; // exported; declared only under USE_SSL
#endif

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// The server's text with the last tagged reply, as far as it tells why.
QString serverReply(mailimap* imap)
{
    if (!imap || !imap->imap_response)
        return QString();
    return QStringLiteral(" (") + QString::fromUtf8(imap->imap_response).left(200) + QStringLiteral(")");
}

bool connectionLost(int code)
{
    // A parse error counts as lost too: once a reply could not be read, the place where the next
    // one starts is no longer known.
    return code == MAILIMAP_ERROR_STREAM || code == MAILIMAP_ERROR_PARSE || code == MAILIMAP_ERROR_FATAL;
}

// What the TLS layer has decrypted and not yet handed to the stream. libetpan keeps its GnuTLS
// session in the low-level stream's private data; its layout is that of the 1.9 series, which
// we build against, and is checked against the stream's own descriptor before use.
size_t tlsPending(mailstream* stream)
{
#if LIBETPAN_VERSION_MAJOR == 1 && LIBETPAN_VERSION_MINOR == 9
    mailstream_low* low = stream ? mailstream_get_low(stream) : nullptr;
    // Only the TLS driver's private data has the layout below; a plain socket stream stops here
    // with 0.
    if (!low || low->driver != mailstream_ssl_driver || !low->data)
        return 0;
    struct SslData {
        int fd;
        gnutls_session_t session;
    };
    // The descriptor must agree in three places, the private data, the stream and the GnuTLS
    // session, before the session is used. A mismatch gives 0, and hasBufferedData() then goes by
    // the stream buffer alone.
    const auto* data = static_cast<const SslData*>(low->data);
    if (data->fd < 0 || data->fd != mailstream_low_get_fd(low) || !data->session
        || gnutls_transport_get_int(data->session) != data->fd)
        return 0;
    return gnutls_record_check_pending(data->session);
#else
    (void)stream;
    return 0;
#endif
}

} // namespace

ImapSession::ImapSession()
    : m_imap(mailimap_new(0, nullptr))
{
    if (m_imap)
        mailimap_set_timeout(m_imap, timeoutSeconds);
}

ImapSession::~ImapSession()
{
    if (!m_imap)
        return;
    if (m_loggedIn && !m_lost && m_imap->imap_stream)
        mailimap_logout(m_imap);
    mailimap_free(m_imap);
}

// Returns the error for the caller to throw, and is not const because it also records a lost
// connection. A login cut off by the server therefore comes out as FolderClosed, not Auth.
MailError ImapSession::failure(int code, const QString& what)
{
    MailError::Kind kind = MailError::Kind::Store;
    if (code == MAILIMAP_ERROR_SSL) {
        kind = MailError::Kind::Tls;
    } else if (code == MAILIMAP_ERROR_LOGIN) {
        kind = MailError::Kind::Auth;
    } else if (connectionLost(code)) {
        kind = MailError::Kind::FolderClosed;
        m_selected = false;
        m_lost = true;
    }
    return MailError(kind, what + QStringLiteral(" fehlgeschlagen, IMAP-Fehler ") + QString::number(code)
                               + serverReply(m_imap));
}

void ImapSession::connect(const QString& host, int port, bool tls, const QString& extraCaFile)
{
    if (!m_imap)
        throw MailError(MailError::Kind::Store, QStringLiteral("IMAP: kein Speicher"));
    // Checked before the cast to 16 bits, where 65536 would turn into port 0.
    if (port <= 0 || port > 65535)
        throw MailError(MailError::Kind::Store, QStringLiteral("ungültiger Port ") + QString::number(port));
    m_host = host.toUtf8();
    m_port = port;
    m_tls = tls;
    m_caFile = extraCaFile;
    // With TLS, m_host is passed twice: as the address to connect to and as the callback's data,
    // from which the server name for SNI is taken.
    const int rc = tls ? mailimap_ssl_connect_with_callback(m_imap, m_host.constData(), static_cast<uint16_t>(port),
                                                            TlsPeerCheck::serverNameCallback, m_host.data())
                       : mailimap_socket_connect(m_imap, m_host.constData(), static_cast<uint16_t>(port));
    if (rc != MAILIMAP_NO_ERROR && rc != MAILIMAP_NO_ERROR_NON_AUTHENTICATED && rc != MAILIMAP_NO_ERROR_AUTHENTICATED) {
        MailError e = failure(rc, QStringLiteral("Verbindung zu ") + host + QStringLiteral(":") + QString::number(port));
        // No mailbox was open on this connection yet, so FolderClosed would mislead the caller and
        // becomes Store. The lost mark set by failure() stays, and the next reopenReadOnly()
        // starts from a new session.
        throw MailError(e.kind() == MailError::Kind::FolderClosed ? MailError::Kind::Store : e.kind(), e.text());
    }
    if (tls) {
        // Needs the finished handshake for the certificate chain, and must stay ahead of login()
        // so that no password goes to a server that was refused.
        const QString why = TlsPeerCheck::verify(m_imap->imap_stream, host, extraCaFile);
        if (!why.isEmpty())
            throw MailError(MailError::Kind::Tls, QStringLiteral("TLS: ") + why);
    }
}

void ImapSession::login(const QString& user, const QString& password)
{
    const QByteArray u = user.toUtf8();
    const QByteArray p = password.toUtf8();
    const int rc = mailimap_login(m_imap, u.constData(), p.constData());
    if (rc != MAILIMAP_NO_ERROR)
        throw failure(rc, QStringLiteral("Anmeldung"));
    m_loggedIn = true;
    m_user = user;
    m_password = password;
    struct mailimap_capability_data* caps = nullptr;
    if (mailimap_capability(m_imap, &caps) == MAILIMAP_NO_ERROR && caps)
        mailimap_capability_data_free(caps);
}

bool ImapSession::open(const QString& mailbox, bool readOnly)
{
    const QByteArray name = mailbox.toUtf8();
    const int rc = readOnly ? mailimap_examine(m_imap, name.constData()) : mailimap_select(m_imap, name.constData());
    // The code for a refused EXAMINE or SELECT is an ordinary answer, reported as false; other
    // errors throw.
    if (rc == (readOnly ? MAILIMAP_ERROR_EXAMINE : MAILIMAP_ERROR_SELECT))
        return false;
    if (rc != MAILIMAP_NO_ERROR)
        throw failure(rc, readOnly ? QStringLiteral("EXAMINE") : QStringLiteral("SELECT"));
    m_selected = true;
    return true;
}

bool ImapSession::select(const QString& mailbox)
{
    return open(mailbox, false);
}

bool ImapSession::isOpen() const
{
    // Asks nothing of the server: a line that dropped unnoticed still counts as open until a
    // command such as noop() fails.
    return m_selected && !m_lost && m_imap && m_imap->imap_stream && m_imap->imap_state == MAILIMAP_STATE_SELECTED;
}

bool ImapSession::reopenReadOnly(const QString& mailbox)
{
    if (m_lost || !m_imap || !m_imap->imap_stream) {
        if (m_imap)
            mailimap_free(m_imap); // no LOGOUT on a line that is gone
        m_imap = mailimap_new(0, nullptr);
        // The flags are reset before connect() and not after it, because failure() may set m_lost
        // again during the attempt, and that mark must survive for the next call.
        m_loggedIn = false;
        m_selected = false;
        m_lost = false;
        if (m_imap)
            mailimap_set_timeout(m_imap, timeoutSeconds);
        connect(QString::fromUtf8(m_host), m_port, m_tls, m_caFile);
        login(m_user, m_password);
    }
    return open(mailbox, true);
}

uint32_t ImapSession::uidValidity() const
{
    return m_imap && m_imap->imap_selection_info ? m_imap->imap_selection_info->sel_uidvalidity : 0;
}

uint32_t ImapSession::uidNext() const
{
    return m_imap && m_imap->imap_selection_info ? m_imap->imap_selection_info->sel_uidnext : 0;
}

bool ImapSession::hasIdle()
{
    return m_imap && mailimap_has_idle(m_imap);
}

std::vector<ImapSession::Entry> ImapSession::uidsAfter(uint32_t after)
{
    // An upper bound of 0 stands for "*" in libetpan. With after = 41 the request is "42:*"; if 41
    // is the highest UID, the server answers with 41 all the same, and the test below drops it.
    struct mailimap_set* set = mailimap_set_new_interval(after + 1, 0);
    struct mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_rfc822_size());
    clist* result = nullptr;
    const int rc = mailimap_uid_fetch(m_imap, set, type, &result);
    // Freed before the result code is checked, so the throw leaks neither.
    mailimap_fetch_type_free(type);
    mailimap_set_free(set);
    if (rc != MAILIMAP_NO_ERROR)
        throw failure(rc, QStringLiteral("UID FETCH"));
    std::vector<Entry> out;
    for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
        auto* att = static_cast<mailimap_msg_att*>(clist_content(it));
        // An answer without a UID keeps 0, which is never above `after`, and so is left out.
        Entry e{0, 0};
        for (clistiter* i = clist_begin(att->att_list); i; i = clist_next(i)) {
            auto* item = static_cast<mailimap_msg_att_item*>(clist_content(i));
            if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC)
                continue;
            if (item->att_data.att_static->att_type == MAILIMAP_MSG_ATT_UID)
                e.uid = item->att_data.att_static->att_data.att_uid;
            else if (item->att_data.att_static->att_type == MAILIMAP_MSG_ATT_RFC822_SIZE)
                e.size = item->att_data.att_static->att_data.att_rfc822_size;
        }
        if (e.uid > after) // "n:*" also answers with the highest message below n
            out.push_back(e);
    }
    mailimap_fetch_list_free(result);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.uid < b.uid; });
    return out;
}

QByteArray ImapSession::fetchPeek(uint32_t uid)
{
    struct mailimap_set* set = mailimap_set_new_single(uid);
    struct mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
    mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_body_peek_section(mailimap_section_new(nullptr)));
    clist* result = nullptr;
    const int rc = mailimap_uid_fetch(m_imap, set, type, &result);
    mailimap_fetch_type_free(type);
    mailimap_set_free(set);
    if (rc != MAILIMAP_NO_ERROR)
        throw failure(rc, QStringLiteral("UID FETCH ") + QString::number(uid));
    QByteArray out;
    for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
        auto* att = static_cast<mailimap_msg_att*>(clist_content(it));
        uint32_t got = 0;
        QByteArray body;
        for (clistiter* i = clist_begin(att->att_list); i; i = clist_next(i)) {
            auto* item = static_cast<mailimap_msg_att_item*>(clist_content(i));
            if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC)
                continue;
            auto* s = item->att_data.att_static;
            if (s->att_type == MAILIMAP_MSG_ATT_UID)
                got = s->att_data.att_uid;
            else if (s->att_type == MAILIMAP_MSG_ATT_BODY_SECTION && s->att_data.att_body_section
                     && s->att_data.att_body_section->sec_body_part)
                body = QByteArray(s->att_data.att_body_section->sec_body_part,
                                  static_cast<qsizetype>(s->att_data.att_body_section->sec_length));
        }
        // The server may slip in FETCH data of other messages, such as flag changes; only the
        // requested UID counts. With no match the result stays empty.
        if (got == uid)
            out = body;
    }
    mailimap_fetch_list_free(result);
    return out;
}

void ImapSession::noop()
{
    const int rc = mailimap_noop(m_imap);
    if (rc != MAILIMAP_NO_ERROR)
        throw failure(rc, QStringLiteral("NOOP"));
}

bool ImapSession::hasBufferedData() const
{
    mailstream* stream = m_imap ? m_imap->imap_stream : nullptr;
    return stream && (stream->read_buffer_len > 0 || tlsPending(stream) > 0);
}

ImapSession::WaitEnd ImapSession::idle(int wakeFd, int timeoutMs)
{
    int rc = mailimap_idle(m_imap);
    if (rc != MAILIMAP_NO_ERROR)
        throw failure(rc, QStringLiteral("IDLE"));
    WaitEnd end = WaitEnd::TimedOut;
    // One TLS record can bring the reply to IDLE together with an EXISTS line. The socket is then
    // empty although news is here, and poll() would sleep until the timeout.
    if (hasBufferedData()) {
        end = WaitEnd::ServerData;
    } else {
        pollfd fds[2] = {{mailimap_idle_get_fd(m_imap), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const nfds_t count = wakeFd >= 0 ? 2 : 1;
        int n;
        do {
            n = ::poll(fds, count, timeoutMs);
        } while (n < 0 && errno == EINTR);
        // The server wins when both descriptors are ready. wakeFd is not read here, so the caller
        // has to empty it or the next idle() returns at once. A hang-up counts as ServerData as
        // well, and the DONE below then meets the dead connection.
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            end = WaitEnd::ServerData;
        else if (n > 0)
            end = WaitEnd::Woken;
    }
    // DONE is due after each kind of wait, since the server takes no other command during IDLE.
    rc = mailimap_idle_done(m_imap);
    if (rc != MAILIMAP_NO_ERROR)
        throw failure(rc, QStringLiteral("IDLE DONE"));
    return end;
}
