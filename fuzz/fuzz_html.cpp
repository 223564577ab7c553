// Fuzzes the HTML mail path: the document front and tree, element texts, and the two HTML
// layouts on the same text. Any input must parse without a crash, a hang or a leak; element
// texts never carry leading, trailing or doubled white space.
#include "mail/EmailReceive.h"
#include "mailparse/HtmlDocument.h"

#include "base/Core.h"
#include "log/Logger.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void setUp()
{
    Core::logger()->setUseParentHandlers(false); // no handlers: nothing is printed
    Core::logger()->setLevel(Level::All);        // but every log line is still built
    CodeList<SearchCode>::Vector words;
    for (const auto& [code, type] : std::initializer_list<std::pair<const char*, int>>{
             {"Stichwort", 1}, {"Ort", 2}, {"Meldung", 3}, {"Einheit", 4}, {"Fahrzeug", 5}, {"Zug", 6},
             {"Wagen", 7}, {"Breite", 8}, {"Laenge", 9}, {"Koord", 10}})
        words.push_back(std::make_shared<const SearchCode>(QString::fromUtf8(code), type));
    Core::alertEmailCodes.replace(std::move(words));
    CodeList<BinCode>::Vector groups;
    groups.push_back(std::make_shared<const BinCode>(QStringLiteral("LF"), QStringLiteral("Löschzug")));
    Core::gruppeCodes.replace(groups);
    Core::fahrzeugCodes.replace(std::move(groups));
    EmailReceive::allEmails.set(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        const HtmlDocument doc(text);
        for (const char* tag : {"font", "td", "p"}) {
            for (const auto& e : doc.select(QString::fromLatin1(tag))) {
                const QString t = e.text();
                if (!t.isEmpty() && (t.front().isSpace() || t.back().isSpace() || t.contains(QStringLiteral("  "))))
                    std::abort();
            }
        }
    }
    for (int model : {EmailReceive::mSEC, EmailReceive::mLUX_TABELLE}) {
        Core::emailModell.set(model);
        EmailResult r;
        EmailReceive::parser(text, r);
    }
    return 0;
}
