#pragma once
// One mail file parsed as a MIME message (GMime): subject, the "Sender" header's address and
// the text the folder watcher evaluates. Small on purpose: the watcher needs less of a mail
// than the mailbox receivers do.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class Logger;
struct _GMimeMessage;
struct _GMimeObject;

class WatchedMail {
public:
    // The message in `bytes`; nullopt with `error` when they are no MIME message.
    static std::optional<WatchedMail> parse(const QByteArray& bytes, QString& error);

    // The decoded subject; null when the mail has none.
    QString subject() const;
    // The "Sender" header's first address with its display name ("Name <a@b>" or "a@b"); null
    // with `error` when the header is missing or holds no address.
    QString sender(QString& error) const;
    // The text for layout `model`: plain parts, HTML parts for 7 and 16, the walks of
    // multiparts; null when no part has a text. Each step logs the content type it takes.
    QString text(int model, Logger* log) const;

private:
    explicit WatchedMail(_GMimeMessage* message);
    QString partText(_GMimeObject* part, int model, Logger* log) const;

    std::shared_ptr<_GMimeMessage> m_message;
};
