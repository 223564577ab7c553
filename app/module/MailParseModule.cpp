// The mail module's calls to the MIME parser: each goes to the mime module, loaded by the
// program when the first mail is parsed, so a station waiting for mail maps none of GMime,
// GObject and GIO.
#include "ProgramModule.h"

#include "message/MailPart.h"

namespace {

template <class Fn>
Fn entry(const char* name)
{
    return reinterpret_cast<Fn>(ProgramModule::entry(ProgramModule::mimeFile, name));
}

} // namespace

MailMessage MailParsing::parse(const QByteArray& raw)
{
    static const auto fn = entry<MailMessage (*)(const QByteArray&)>("tessaline_mime_parse");
    return fn(raw);
}

std::optional<MailMessage> MailParsing::parseMessage(const QByteArray& raw, QString& error)
{
    static const auto fn = entry<std::optional<MailMessage> (*)(const QByteArray&, QString&)>("tessaline_mime_parse_message");
    return fn(raw, error);
}
