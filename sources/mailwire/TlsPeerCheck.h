#pragma once
// The mail library completes the TLS handshake without judging the certificate. This check runs
// right after the handshake and before any user name or password is sent: the server's chain
// must lead to a trusted CA (the system's store plus an optional extra CA file) and name the
// host that was asked for.
#include <QString>

struct _mailstream;
struct mailstream_ssl_context;

namespace TlsPeerCheck {
// Empty when the peer is trusted, else the reason it is not.
QString verify(_mailstream* stream, const QString& host, const QString& extraCaFile);
// Connect callback of the mail library: sends the host name (SNI). `data` is the host as a
// NUL-terminated byte string that outlives the connect.
void serverNameCallback(mailstream_ssl_context* context, void* data);
}
