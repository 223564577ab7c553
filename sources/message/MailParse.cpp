// Mails parsed with GMime into plain MailPart data.
#include "MailPart.h"

#include "GMimeInit.h"

#include <gmime/gmime.h>


namespace {

// Nesting beyond this is not a mail a dispatch centre sends; the rest becomes data.
constexpr int maxDepth = 32;

// Takes ownership of a string GLib allocated: it is copied and then freed, so never pass one that
// an object still owns. Null gives a null QString, which fromMessage() reads as "no address";
// g_free accepts null.
QString takeText(char* s)
{
    QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

// Writing the content wrapper, not the part, makes GMime undo base64 or quoted-printable on the
// way into the memory stream. A missing wrapper or a failed write gives empty bytes.
QByteArray writeDecoded(GMimeDataWrapper* wrapper)
{
    QByteArray out;
    if (!wrapper)
        return out;
    GMimeStream* mem = g_mime_stream_mem_new();
    if (g_mime_data_wrapper_write_to_stream(wrapper, mem) >= 0) {
        // The array belongs to the stream, so its bytes are copied before the unref below.
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
        if (bytes && bytes->len)
            out = QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
    }
    g_object_unref(mem);
    return out;
}

// Unlike writeDecoded(), this writes the whole object: its headers, and its content still in its
// transfer encoding.
QByteArray writeObject(GMimeObject* object)
{
    QByteArray out;
    GMimeStream* mem = g_mime_stream_mem_new();
    if (g_mime_object_write_to_stream(object, nullptr, mem) >= 0) {
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
        if (bytes && bytes->len)
            out = QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
    }
    g_object_unref(mem);
    return out;
}

// Copies one node of GMime's tree and, through recursion, its children. `object` stays owned by
// the message; the result keeps no pointer into it, so the message can be released afterwards.
MailPart convert(GMimeObject* object, int depth)
{
    MailPart part;
    GMimeContentType* ct = g_mime_object_get_content_type(object);
    // Lower case is required here because MailPart::isMimeType() lowers only its pattern.
    part.mimeType = ct ? takeText(g_mime_content_type_get_mime_type(ct)).toLower() : QStringLiteral("text/plain");
    // This string belongs to the object and must not go through takeText(). simplified() turns a
    // header folded over several lines into one.
    const char* header = g_mime_object_get_header(object, "Content-Type");
    part.contentType = header ? QString::fromUtf8(header).simplified() : part.mimeType;

    // The body has depth 0, so a multipart at depth 31 is still opened, while one at depth 32
    // falls through to the end and is kept as data in its written form. This bounds the recursion.
    if (GMIME_IS_MULTIPART(object) && depth < maxDepth) {
        part.kind = MailPart::Kind::Multipart;
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            part.parts.push_back(convert(g_mime_multipart_get_part(multipart, i), depth + 1));
        return part;
    }
    if (GMIME_IS_PART(object)) {
        GMimePart* leaf = GMIME_PART(object);
        part.data = writeDecoded(g_mime_part_get_content(leaf));
        if (const char* name = g_mime_part_get_filename(leaf))
            part.fileName = QString::fromUtf8(name);
        // A text part keeps both forms: `data` with the transfer encoding undone and `text` with
        // the character set undone too. Other leaves keep Kind::Data.
        if (part.mimeType.startsWith(QLatin1String("text/"))) {
            part.kind = MailPart::Kind::Text;
            const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
            // Without a charset parameter the empty name makes decodeText() start with its UTF-8
            // test.
            part.text = MailParsing::decodeText(part.data, charset ? QByteArray(charset) : QByteArray());
            if (part.text.isNull())
                part.text = QStringLiteral(""); // an empty part is an empty text, not none
        }
        return part;
    }
    // An attached message or a tree too deep: data, in its written form.
    part.kind = MailPart::Kind::Data;
    part.data = writeObject(object);
    return part;
}

} // namespace

namespace MailParsing {

// Each attempt must convert all the bytes or the next one is tried. Example: the bytes 66 FC 72
// declared as utf-8 fail the conversion and the UTF-8 test, then read as "für" in windows-1252.
QString decodeText(const QByteArray& bytes, const QByteArray& charset)
{
    // Callers can reach this function without having parsed a mail, and the charset lookup needs
    // GMime set up. Repeated calls do nothing.
    initGMime();
    if (!charset.isEmpty()) {
        // Mails may use charset names iconv does not know; GMime maps them to ones it does.
        // Without a mapping the declared name is tried as it stands.
        const char* name = g_mime_charset_iconv_name(charset.constData());
        gsize written = 0;
        GError* error = nullptr;
        gchar* utf8 = g_convert(bytes.constData(), bytes.size(), "UTF-8", name ? name : charset.constData(),
                                nullptr, &written, &error);
        if (utf8 && !error) {
            // The length comes from `written`, not from a terminator, so text after a NUL
            // character is kept.
            QString out = QString::fromUtf8(utf8, static_cast<qsizetype>(written));
            g_free(utf8);
            return out;
        }
        // An unknown charset or bytes that do not fit it end here; the error is released and the
        // guesses below take over.
        g_free(utf8);
        if (error)
            g_error_free(error);
    }
    // With an explicit length this test also rejects NUL bytes, so such content goes on to
    // windows-1252.
    if (g_utf8_validate(bytes.constData(), bytes.size(), nullptr))
        return QString::fromUtf8(bytes);
    gsize written = 0;
    gchar* utf8 = g_convert(bytes.constData(), bytes.size(), "UTF-8", "WINDOWS-1252", nullptr, &written, nullptr);
    if (utf8) {
        QString out = QString::fromUtf8(utf8, static_cast<qsizetype>(written));
        g_free(utf8);
        return out;
    }
    return QString::fromLatin1(bytes); // the few bytes windows-1252 leaves undefined
}

namespace {

// The list stays with the message, but the formatted string is new, so takeText() frees it. FALSE
// leaves the name readable instead of encoding it for a header.
QString firstAddress(InternetAddressList* list)
{
    if (!list || internet_address_list_length(list) < 1)
        return QString();
    return takeText(internet_address_to_string(internet_address_list_get_address(list, 0), nullptr, FALSE));
}

// The caller owns the returned message and must unref it; null means GMime could not build one.
// Parser and stream are needed only during the call.
GMimeMessage* construct(const QByteArray& raw)
{
    initGMime();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), static_cast<size_t>(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

// Copies what it needs and leaves ownership of `message` with the caller. `uid` is not set, since
// the mail's bytes do not carry the server's id.
MailMessage fromMessage(GMimeMessage* message)
{
    MailMessage out;
    if (const char* subject = g_mime_message_get_subject(message))
        out.subject = QString::fromUtf8(subject);
    const QString from = firstAddress(g_mime_message_get_from(message));
    if (!from.isNull())
        out.sender = from;
    out.senderHeader = firstAddress(g_mime_message_get_sender(message));
    if (GMimeObject* body = g_mime_message_get_mime_part(message)) {
        out.body = convert(body, 0);
    } else {
        // A message without a body becomes an empty plain-text part, so readers of `body` need no
        // special case.
        out.body.kind = MailPart::Kind::Text;
        out.body.mimeType = QStringLiteral("text/plain");
        out.body.contentType = out.body.mimeType;
    }
    return out;
}

} // namespace

// Shares construct() and fromMessage() with parseMessage(), but answers a failed parse with a
// substitute mail instead of an error.
MailMessage parse(const QByteArray& raw)
{
    GMimeMessage* message = construct(raw);
    if (!message) {
        MailMessage out;
        out.body.kind = MailPart::Kind::Text;
        out.body.mimeType = QStringLiteral("text/plain");
        out.body.contentType = out.body.mimeType;
        // The substitute has no subject or sender; the raw bytes, header lines included, become
        // its text.
        out.body.data = raw;
        out.body.text = decodeText(raw, QByteArray());
        return out;
    }
    MailMessage out = fromMessage(message);
    g_object_unref(message);
    return out;
}

std::optional<MailMessage> parseMessage(const QByteArray& raw, QString& error)
{
    // Checked before parsing so that an empty file gets its own message.
    if (raw.isEmpty()) {
        error = QStringLiteral("Datei ist leer");
        return std::nullopt;
    }
    GMimeMessage* message = construct(raw);
    if (!message) {
        error = QStringLiteral("keine MIME-Nachricht");
        return std::nullopt;
    }
    std::optional<MailMessage> out;
    // Tested here because fromMessage() would replace a missing body with an empty text part and
    // hide the failure. The message is released on both paths.
    if (g_mime_message_get_mime_part(message))
        out = fromMessage(message);
    else
        error = QStringLiteral("MIME-Nachricht ohne Inhalt");
    g_object_unref(message);
    return out;
}

} // namespace MailParsing
