// The mime module's entries, called by the mail module's MailParsing.
#include "message/MailPart.h"

#define TESS_ENTRY extern "C" __attribute__((visibility("default")))

TESS_ENTRY MailMessage tessaline_mime_parse(const QByteArray& raw) { return MailParsing::parse(raw); }

TESS_ENTRY std::optional<MailMessage> tessaline_mime_parse_message(const QByteArray& raw, QString& error)
{
    return MailParsing::parseMessage(raw, error);
}
