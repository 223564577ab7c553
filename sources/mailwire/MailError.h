#pragma once
// A failure of the mail wire, of the kind the receivers tell apart.
#include <QString>

#include <utility>

class MailError {
public:
    enum class Kind {
        NoProvider,   // no client for the store type
        Auth,         // login refused, or a user name / password we will not send
        Tls,          // handshake failed or the certificate was refused
        FolderClosed, // the server ended the connection or the mailbox went away
        Store,        // any other protocol or connection failure
        Io            // reading a content failed
    };

    MailError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};
