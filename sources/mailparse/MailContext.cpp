#include "MailContext.h"

#include "base/Core.h"
#include "log/Logger.h"

namespace {

template <class T, class List>
std::vector<std::shared_ptr<const T>> withCodes(const List& list, const QString& what)
{
    std::vector<std::shared_ptr<const T>> kept;
    const auto snapshot = list.snapshot();
    kept.reserve(snapshot->size());
    for (const auto& entry : *snapshot) {
        if (entry && !entry->code.isEmpty())
            kept.push_back(entry);
        else if (entry)
            Core::logger()->warning(what + QStringLiteral(" ohne Suchtext übersprungen."));
    }
    return kept;
}

} // namespace

MailContext::MailContext(const QString& text, EmailResult& result)
    : text(text)
    , r(result)
    , log(Core::logger())
    , model(Core::emailModell.get())
    , rawSeparator(EmailReceiveSettings::einsatzSeparator.get())
    , msgSep(Core::msgSep.get())
    , mapLinkPrefix(EmailReceiveSettings::mapLinkPrefix.get())
    , allEmails(EmailReceiveSettings::allEmails.get())
    , cobraNull(Core::cobraNull.get())
    , convertUtm(Core::convertToUtm.get())
    , suchModus(Core::suchModus.get())
    , searchWords(withCodes<SearchCode>(Core::alertEmailCodes, QStringLiteral("E-Mail Suchwort")))
    , groups(withCodes<BinCode>(Core::gruppeCodes, QStringLiteral("Gruppe")))
    , vehicles(withCodes<BinCode>(Core::fahrzeugCodes, QStringLiteral("Fahrzeug")))
{
    separator = EmailReceiveSettings::useEinsatzSeparator.get() ? rawSeparator : noSeparator;
}
