/*
 * Walks a mail's MIME tree recursively and picks the text one layout should read. The layout
 * number decides between HTML and plain text, and the TextWalk settles how alternatives, mixed
 * parts and attachments are treated. Throughout the walk an unset result means "no text here",
 * while an empty string counts as a text, and the containers treat the two differently. The logger
 * is used without a null test, so callers must pass one.
 */
#include "MailText.h"

#include "log/Logger.h"
#include "text/TextKit.h"

namespace {

// Joins `more` behind `collected`; an unset text stays unset when nothing is added.
void append(std::optional<QString>& collected, const std::optional<QString>& more)
{
    // A set but empty `collected` is appended to, not replaced.
    if (!collected)
        collected = more;
    else if (more)
        *collected += *more;
}

} // namespace

namespace MailText {

QString contentText(const MailPart& part)
{
    return part.kind == MailPart::Kind::Text ? part.text : part.textForm();
}

std::optional<QString> text(const MailPart& part, int model, const TextWalk& walk, Logger* log)
{
    const bool html = walk.htmlModels.contains(model);
    if (part.isMimeType(QStringLiteral("text/plain"))) {
        log->fine(QStringLiteral("text/plain"));
        return part.text;
    }
    if (part.isMimeType(QStringLiteral("text/html"))) {
        log->fine(QStringLiteral("text/html"));
        if (html)
            return part.text;
        log->fine(QStringLiteral("Part is html, ignoring"));
        // Empty but set: a mixed walk without mixedLastNonBlank takes this as its latest text,
        // replacing an earlier one.
        return QStringLiteral("");
    }
    // The kind is tested too, because a multipart nested too deep arrives as data without child
    // parts.
    if (part.isMimeType(QStringLiteral("multipart/alternative")) && part.kind == MailPart::Kind::Multipart) {
        log->fine(QStringLiteral("multipart/alternative"));
        std::optional<QString> collected;
        for (size_t i = 0; i < part.parts.size(); ++i) {
            const MailPart& p = part.parts[i];
            const bool isHtml = p.isMimeType(QStringLiteral("text/html"));
            const bool isPlain = p.isMimeType(QStringLiteral("text/plain"));
            if (html) {
                if (isHtml) {
                    log->fine(QString::number(i) + QStringLiteral(" html found: ") + contentText(p));
                    // Several HTML parts are joined in order, not chosen between.
                    append(collected, text(p, model, walk, log));
                } else if (isPlain) {
                    log->fine(QString::number(i) + QStringLiteral(" plain found: ") + contentText(p));
                } else {
                    log->fine(QString::number(i) + QStringLiteral(" not plain found: ") + contentText(p));
                    // Returning here drops the HTML collected so far.
                    if (walk.htmlAlternativeEndsAtOther)
                        return text(p, model, walk, log);
                }
            } else if (isPlain) {
                append(collected, text(p, model, walk, log));
            } else if (!isHtml) {
                // For a plain-text layout, a nested multipart or attachment ends the walk, and its
                // result replaces any plain text collected before it. HTML siblings are skipped.
                return text(p, model, walk, log);
            }
        }
        return collected;
    }
    // Without a callback these types match nothing below and end as unset.
    if (walk.attachment
        && (part.isMimeType(QStringLiteral("application/pdf"))
            || part.isMimeType(QStringLiteral("application/octet-stream"))))
        return walk.attachment(part);
    if (part.isMimeType(QStringLiteral("multipart/*")) && part.kind == MailPart::Kind::Multipart) {
        log->fine(QStringLiteral("multipart/*"));
        std::optional<QString> result;
        // Starting from "" guarantees a set result even when all parts are blank or have no text.
        if (walk.mixedLastNonBlank)
            result = QStringLiteral("");
        for (size_t i = 0; i < part.parts.size(); ++i) {
            const MailPart& p = part.parts[i];
            if (walk.mixedLastNonBlank)
                log->fine(QString::number(i) + QStringLiteral(" u mp type: ") + p.contentType);
            const std::optional<QString> t = text(p, model, walk, log);
            if (!t)
                continue;
            // Example: parts giving "A", "B" and " " yield " " here, but "B" with
            // mixedLastNonBlank.
            if (!walk.mixedLastNonBlank) {
                result = t;
            } else if (!TextKit::trim(*t).isEmpty()) {
                log->fine(QStringLiteral("New Multipart: ") + *t);
                result = t;
            }
        }
        return result;
    }
    return std::nullopt;
}

} // namespace MailText
