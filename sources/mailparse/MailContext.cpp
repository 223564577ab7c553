/*
 * Takes the settings and code lists once for an evaluation and tells the layouts which search
 * words fit a text. Searches run on the whole published list, so the places they return count
 * entries with an empty code too. Layouts index searchWords, where those entries are gone. wordOf,
 * built once in the constructor, translates the first kind of place into the second.
 */
#include "MailContext.h"

#include "base/CodeSearch.h"
#include "base/Core.h"
#include "log/Logger.h"

namespace {

// Keeps the stored order, which wordOf relies on. Null entries are dropped without a log line.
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
    , searchList(Core::alertEmailCodes.snapshot())
    , searchWords(withCodes<SearchCode>(searchList, QStringLiteral("E-Mail Suchwort")))
    , groups(withCodes<BinCode>(groupList, QStringLiteral("Gruppe")))
    , vehicles(withCodes<BinCode>(vehicleList, QStringLiteral("Fahrzeug")))
{
    separator = EmailReceiveSettings::useEinsatzSeparator.get() ? rawSeparator : noSeparator;
    wordOf.assign(searchList->size(), -1);
    int kept = 0;
    // Must skip the same entries as withCodes, or the places drift apart. With the codes "A", ""
    // and "B", searchWords holds A and B, and wordOf becomes 0, -1, 1.
    for (std::size_t i = 0; i < searchList->size(); ++i)
        if ((*searchList)[i] && !(*searchList)[i]->code.isEmpty())
            wordOf[i] = kept++;
}

namespace {

// Places in the list (ascending, never an empty code) as places in searchWords.
std::vector<int> kept(const std::vector<int>& wordOf, std::vector<int> found)
{
    for (int& i : found)
        i = wordOf[std::size_t(i)];
    return found;
}

} // namespace

std::vector<int> MailContext::wordsStarting(const QString& line) const
{
    return kept(wordOf, CodeSearch::prefixes<SearchCode>(searchList, line));
}

std::vector<int> MailContext::wordsIn(const QString& text) const
{
    return kept(wordOf, CodeSearch::all<SearchCode>(searchList, text));
}
