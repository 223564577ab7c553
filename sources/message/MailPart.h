#pragma once
// One mail as the mail sources hand it on: subject, sender texts and the MIME tree with
// transfer encodings and character sets already undone. It is plain data, parsed once on the
// thread that fetched or read the mail, so it can be queued to another thread without the
// parser's objects. Mailbox and folder mail decode their texts by the same rule.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct MailPart {
    enum class Kind { Text, Multipart, Data };

    Kind kind = Kind::Data;
    QString mimeType;    // "type/subtype", lower case ("text/plain" when the mail names none)
    QString contentType; // the Content-Type header's text form, for the log
    QString text;        // Kind::Text: the decoded text
    QByteArray data;     // Text and Data: the content with the transfer encoding undone
    QString fileName;    // the attachment's file name, if it names one
    std::vector<MailPart> parts; // Kind::Multipart

    // Type test against "type/subtype" or "type/*", case-insensitive.
    bool isMimeType(const QString& pattern) const;
    // What a content that is not text stands for when it has to be handed on as text: a short
    // description that carries none of its data.
    QString textForm() const;
};

struct MailMessage {
    QString subject; // "" when absent
    QString sender;  // first From address as "Name <address>", "" when absent
    QString senderHeader; // first address of the "Sender" header, likewise; null when absent
    MailPart body;
    QByteArray uid;  // the server's id for it (POP3 UIDL, IMAP UID), for the receivers' memory
};

namespace MailParsing {
// Alarm mails are small; one larger than this is not read into memory but left on the server.
constexpr qint64 maxMailBytes = 64 * 1024 * 1024;
// Parses one mail in RFC 5322 form. Never throws; a mail the parser cannot make sense of
// becomes a single plain-text part holding the bytes as text.
MailMessage parse(const QByteArray& raw);
// The same for a file that must be a mail: nullopt with `error` when the bytes are empty or
// no MIME message with a content.
std::optional<MailMessage> parseMessage(const QByteArray& raw, QString& error);
// Bytes in a declared character set to text: that set when it is known and the bytes fit it,
// else UTF-8 when they are valid UTF-8, else windows-1252. One odd mail must not fail a poll.
QString decodeText(const QByteArray& bytes, const QByteArray& charset);
}
