#pragma once
// The text a layout needs from a mail's parts: plain text, HTML for the HTML layouts, the
// walks over alternatives and mixed parts. The IMAP listener and the folder watcher walk the
// same way but for the few points a TextWalk names.
#include "MailPart.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Logger;

struct TextWalk {
    // Layouts that read HTML parts; every other layout reads plain text only.
    QList<int> htmlModels;
    // In an alternative read for an HTML layout, a part that is neither plain nor HTML ends the
    // walk with its own text (IMAP); otherwise it is only logged.
    bool htmlAlternativeEndsAtOther = false;
    // The mixed walk logs each part's type and keeps the last text that is not blank, "" when
    // there is none (IMAP); otherwise it keeps the last text there is, none when there is none.
    bool mixedLastNonBlank = false;
    // "application/pdf" and "application/octet-stream" parts: their text or none. Unset: none.
    std::function<std::optional<QString>(const MailPart&)> attachment;
};

namespace MailText {
// The text of `part` for layout `model`; none when it has none. Each step logs at fine.
std::optional<QString> text(const MailPart& part, int model, const TextWalk& walk, Logger* log);
// What a part's content reads as in the log: its text, or a short description.
QString contentText(const MailPart& part);
}
