/*
 * Parses the bytes of a mail into a GMime message and reads subject, sender and text from it.
 * parse() is the only way to an object and lets none through without a root part, so the getters
 * need not check for one. text() starts partText() at that root, which calls itself for nested
 * multiparts. Throughout the walk a null string means "no text here", while an empty one counts as
 * a text that was found.
 */
#include "WatchedMail.h"

#include "log/Logger.h"

#include "mailparse/GMimeInit.h"

#include <gmime/gmime.h>

#include <mutex>

namespace {

// For strings the caller owns: the text is copied and the original freed. Strings that still
// belong to the message, such as the subject, must not be passed in.
QString takeText(char* s)
{
    if (!s)
        return QString();
    QString text = QString::fromUtf8(s);
    g_free(s);
    return text;
}

// A part without a content type matches nothing.
bool isType(GMimeObject* part, const char* type, const char* subtype)
{
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    return ct && g_mime_content_type_is_type(ct, type, subtype);
}

// A text part's content, transfer encoding and character set decoded.
QString textOf(GMimeObject* part)
{
    if (!GMIME_IS_TEXT_PART(part))
        return QString::fromLatin1("");
    QString text = takeText(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
    return text.isNull() ? QString::fromLatin1("") : text;
}

// What a part's content reads as in the log: its text, or its type for other parts.
QString contentOf(GMimeObject* part)
{
    if (GMIME_IS_TEXT_PART(part))
        return textOf(part);
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    return ct ? takeText(g_mime_content_type_get_mime_type(ct)) : QString();
}

// Joins `more` behind `collected`; an unset text stays unset when nothing is added.
void append(QString& collected, const QString& more)
{
    if (more.isNull())
        return;
    // Example: unset, then "A", then "B" gives "AB".
    collected = collected.isNull() ? more : collected + more;
}

} // namespace

// Takes over the caller's reference. Copies of a WatchedMail share the message, and the last one
// releases it.
WatchedMail::WatchedMail(GMimeMessage* message)
    : m_message(message, [](GMimeMessage* m) { g_object_unref(m); })
{
}

std::optional<WatchedMail> WatchedMail::parse(const QByteArray& bytes, QString& error)
{
    initGMime();
    if (bytes.isEmpty()) {
        error = QStringLiteral("Datei ist leer");
        return std::nullopt;
    }
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // The bytes are taken as one message, not as an mbox with several.
    g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // Gives up only the references held here; the message is an object of its own and is kept.
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message) {
        error = QStringLiteral("keine MIME-Nachricht");
        return std::nullopt;
    }
    if (!g_mime_message_get_mime_part(message)) {
        // No WatchedMail owns the message yet, so it has to be released by hand.
        g_object_unref(message);
        error = QStringLiteral("MIME-Nachricht ohne Inhalt");
        return std::nullopt;
    }
    return WatchedMail(message);
}

QString WatchedMail::subject() const
{
    const char* s = g_mime_message_get_subject(m_message.get());
    return s ? QString::fromUtf8(s) : QString();
}

QString WatchedMail::sender(QString& error) const
{
    // The list belongs to the message and is not freed here.
    InternetAddressList* list = g_mime_message_get_sender(m_message.get());
    if (!list || internet_address_list_length(list) < 1) {
        error = QStringLiteral("kein Absender im Kopf \"Sender\"");
        return QString();
    }
    // Only the first address is used. FALSE leaves the display name unencoded, so it stays
    // readable.
    return takeText(internet_address_to_string(internet_address_list_get_address(list, 0), nullptr, FALSE));
}

QString WatchedMail::text(int model, Logger* log) const
{
    return partText(g_mime_message_get_mime_part(m_message.get()), model, log);
}

QString WatchedMail::partText(GMimeObject* part, int model, Logger* log) const
{
    const bool html = model == 7 || model == 16;
    if (isType(part, "text", "plain")) {
        log->fine(QStringLiteral("text/plain"));
        return textOf(part);
    }
    if (isType(part, "text", "html")) {
        log->fine(QStringLiteral("text/html"));
        if (html)
            return textOf(part);
        log->fine(QStringLiteral("Part is html, ignoring"));
        return QString::fromLatin1("");
    }
    // Attachments such as images or PDF files end here with null, which the callers skip.
    if (!GMIME_IS_MULTIPART(part))
        return QString();

    GMimeMultipart* multi = GMIME_MULTIPART(part);
    const int count = g_mime_multipart_get_count(multi);
    QString collected;
    if (isType(part, "multipart", "alternative")) {
        log->fine(QStringLiteral("multipart/alternative"));
        for (int i = 0; i < count; ++i) {
            GMimeObject* p = g_mime_multipart_get_part(multi, i);
            const QString at = QString::number(i);
            if (html) {
                if (isType(p, "text", "html")) {
                    log->fine(at + QStringLiteral(" html found: ") + contentOf(p));
                    // For the HTML layouts only the HTML versions are collected; the plain ones
                    // hold the same content and are just logged.
                    append(collected, partText(p, model, log));
                } else if (isType(p, "text", "plain")) {
                    log->fine(at + QStringLiteral(" plain found: ") + contentOf(p));
                } else {
                    log->fine(at + QStringLiteral(" not plain found: ") + contentOf(p));
                }
            } else if (isType(p, "text", "plain")) {
                // Plain parts are joined in their order, and HTML siblings are passed over.
                append(collected, partText(p, model, log));
            } else if (!isType(p, "text", "html")) {
                return partText(p, model, log);
            }
        }
        return collected;
    }
    log->fine(QStringLiteral("multipart/*"));
    for (int i = 0; i < count; ++i) {
        const QString t = partText(g_mime_multipart_get_part(multi, i), model, log);
        // Unlike in an alternative, texts are not joined: the last one that is not null wins.
        // Plain "A", a PDF and plain "B" give "B"; without the last part it stays "A", because the
        // PDF returns null.
        if (!t.isNull())
            collected = t;
    }
    return collected;
}
