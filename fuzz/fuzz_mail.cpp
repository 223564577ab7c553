// Fuzzes the e-mail evaluator: random mail texts through any layout model (or a number no
// model has; the first byte chooses), under settings the next two bytes choose, with label
// words or line numbers as the search words. A mail of several text parts (separated by 0x1E)
// is evaluated part by part into one result, as a receiver does. The evaluator never throws
// and a result once alert stays alert.
#include "FuzzKit.h"

#include "base/Core.h"
#include "mail/EmailReceive.h"

#include <QStringList>

namespace {

void words(bool lineNumbers)
{
    static const struct {
        const char* code;
        int type;
    } labels[] = {
        {"Stichwort:", SearchCode::scSTICHWORT}, {"Ort:", SearchCode::scORT},
        {"Bemerkung:", SearchCode::scNACHRICHT}, {"Gruppe:", SearchCode::scGRUPPE},
        {"Fahrzeug:", SearchCode::scFAHRZEUG}, {"Alarmiert:", SearchCode::scGRUPPE_GANZ},
        {"Einsatzmittel:", SearchCode::scFAHRZEUG_GANZ}, {"Lat:", SearchCode::scLat},
        {"Long:", SearchCode::scLong}, {"Koordinaten:", SearchCode::scKoords},
        {"https://maps", SearchCode::scKoords}, {"", SearchCode::scNACHRICHT}, {"Sonst:", 11}, {"Null:", 0},
    },
      numbers[] = {
          {"1", SearchCode::scSTICHWORT}, {"2", SearchCode::scORT}, {"3", SearchCode::scNACHRICHT},
          {"4", SearchCode::scGRUPPE}, {"5", SearchCode::scFAHRZEUG}, {"6", SearchCode::scGRUPPE_GANZ},
          {"7", SearchCode::scFAHRZEUG_GANZ}, {"8", SearchCode::scLat}, {"9", SearchCode::scLong},
          {"10", SearchCode::scKoords}, {"0", SearchCode::scNACHRICHT}, {"-1", SearchCode::scORT},
          {"99999999999", SearchCode::scNACHRICHT}, {"x", SearchCode::scSTICHWORT}, {"3", 11},
      };
    CodeList<SearchCode>::Vector v;
    if (lineNumbers)
        for (const auto& w : numbers)
            v.push_back(std::make_shared<const SearchCode>(QString::fromUtf8(w.code), w.type));
    else
        for (const auto& w : labels)
            v.push_back(std::make_shared<const SearchCode>(QString::fromUtf8(w.code), w.type));
    Core::alertEmailCodes.replace(std::move(v));
}

void names()
{
    auto bin = [](const char* code, const char* name) {
        return std::make_shared<const BinCode>(QString::fromUtf8(code), QString::fromUtf8(name));
    };
    Core::gruppeCodes.replace(CodeList<BinCode>::Vector{bin("FW1", "Feuerwehr 1"), bin("", "leer"), bin("LZ", "Löschzug")});
    Core::fahrzeugCodes.replace(CodeList<BinCode>::Vector{bin("DLK", "Drehleiter"), bin("HLF", "HLF 20")});
}

void settings(std::uint8_t a, std::uint8_t b)
{
    static const char* const separators[] = {",", ";", "", "kein Separator", " ", "\\", "||", "\n"};
    static const char* const msgSeps[] = {"<br>", " ", "", " / "};
    EmailReceiveSettings::useEinsatzSeparator.set(a & 0x01);
    EmailReceiveSettings::allEmails.set(a & 0x02);
    Core::cobraNull.set(a & 0x04);
    Core::convertToUtm.set(a & 0x08);
    Core::suchModus.set((a >> 4) & 3);
    EmailReceiveSettings::einsatzSeparator.set(QString::fromUtf8(separators[b & 7]));
    Core::msgSep.set(QString::fromUtf8(msgSeps[(b >> 3) & 3]));
    EmailReceiveSettings::mapLinkPrefix.set((b & 0x20) ? QStringLiteral("") : QStringLiteral("https://maps.google.com"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzKit::quietLog();
    names();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzKit::Input in(data, size);
    const int model = in.byte() % (EmailReceive::mILST3 + 2);
    const std::uint8_t a = in.byte(), b = in.byte();
    settings(a, b);
    words(a & 0x40);
    const QStringList parts = in.text(a & 0x80).split(QChar(0x1E));

    Core::emailModell.set(model);
    EmailResult r;
    for (const QString& part : parts) {
        const bool wasAlert = r.alert;
        try {
            EmailReceive::parser(part, r);
        } catch (...) {
            FuzzKit::fail(); // the receiver would lose the mail
        }
        if (wasAlert && !r.alert)
            FuzzKit::fail();
    }
    try {
        EmailReceive::searchAllover(parts.constFirst(), r);
    } catch (...) {
        FuzzKit::fail();
    }
    return 0;
}
