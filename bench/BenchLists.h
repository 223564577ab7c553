#pragma once
// The code lists the benchmarks evaluate against: n entries in each of the keyword, RIC, group,
// vehicle and address lists.
#include "base/Core.h"

#include <QString>

#include <memory>

namespace BenchLists {

inline QString numbered(const char* prefix, int i)
{
    return QString::fromLatin1(prefix) + QString::number(i).rightJustified(5, QLatin1Char('0'));
}

// Lists of n entries each; the entries the texts hit sit at the end, so every list is walked
// in full.
inline void fill(int n)
{
    CodeList<TypeCode>::Vector types, rics;
    CodeList<BinCode>::Vector groups, vehicles;
    CodeList<AdressCode>::Vector adresses;
    for (int i = 0; i < n - 1; ++i) {
        types.push_back(std::make_shared<const TypeCode>(numbered("K", i) + QStringLiteral("[0-9]?"),
            numbered("Stichwort ", i), numbered("G", i), numbered("F", i)));
        rics.push_back(std::make_shared<const TypeCode>(numbered("9", i), numbered("RIC ", i), QString(), QString()));
        groups.push_back(std::make_shared<const BinCode>(numbered("Gruppe", i), numbered("G", i)));
        vehicles.push_back(std::make_shared<const BinCode>(numbered("HLF", i), numbered("F", i)));
        adresses.push_back(std::make_shared<const AdressCode>(numbered("Str", i), numbered("Straße ", i), false));
    }
    types.push_back(std::make_shared<const TypeCode>(QStringLiteral("B[0-9]:"), QStringLiteral("Brand"),
        QStringLiteral("Zug 1"), QStringLiteral("LF 10")));
    rics.push_back(std::make_shared<const TypeCode>(QStringLiteral("12345"), QStringLiteral("Vollalarm"),
        QStringLiteral("Zug 2"), QString()));
    groups.push_back(std::make_shared<const BinCode>(QStringLiteral("Wohnhaus"), QStringLiteral("Atemschutz")));
    vehicles.push_back(std::make_shared<const BinCode>(QStringLiteral("DLK"), QStringLiteral("DLK 23")));
    adresses.push_back(std::make_shared<const AdressCode>(QStringLiteral("Hauptstr."), QStringLiteral("Hauptstraße"),
        false));
    Core::alertCodes.replace(std::move(types));
    Core::ricCodes.replace(std::move(rics));
    Core::gruppeCodes.replace(std::move(groups));
    Core::fahrzeugCodes.replace(std::move(vehicles));
    Core::adressCodes.replace(std::move(adresses));
}

} // namespace BenchLists
