#include "MailContext.h"

#include "base/Core.h"
#include "log/Logger.h"

namespace {

template <class T>
std::vector<std::shared_ptr<const T>> withCodes(const typename CodeList<T>::Snapshot& snapshot, const QString& what)
{
    std::vector<std::shared_ptr<const T>> kept;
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
    , groupList(Core::gruppeCodes.snapshot())
    , vehicleList(Core::fahrzeugCodes.snapshot())
    , searchWords(withCodes<SearchCode>(Core::alertEmailCodes.snapshot(), QStringLiteral("E-Mail Suchwort")))
    , groups(withCodes<BinCode>(groupList, QStringLiteral("Gruppe")))
    , vehicles(withCodes<BinCode>(vehicleList, QStringLiteral("Fahrzeug")))
{
    separator = EmailReceiveSettings::useEinsatzSeparator.get() ? rawSeparator : noSeparator;
}
