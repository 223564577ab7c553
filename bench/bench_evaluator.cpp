// The evaluator on pager texts and structured alarms against code lists of 10, 1,000 and
// 10,000 entries. Only the evaluation is timed: evaluate() stops where the sender would start.
#include "alert/AlertParser.h"
#include "base/Core.h"
#include "log/Logger.h"

#include <benchmark/benchmark.h>

namespace {

QString numbered(const char* prefix, int i)
{
    return QString::fromLatin1(prefix) + QString::number(i).rightJustified(5, QLatin1Char('0'));
}

// Lists of n entries each; the entries the texts hit sit at the end, so every list is walked
// in full.
void fillLists(int n)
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

void configure()
{
    Core::logger()->setLevel(Level::Off);
    Core::level.set(4);
    Core::transferMode.set(1);
    Core::dmeMODE.set(Core::DME_BERLIN);
    Core::deviceTyp.set(Core::DT_SWISSPHONE);
    Core::suchModus.set(Core::SM_ALLOVER);
    Core::useAdress.set(true);
    Core::useCity.set(true);
}

const char* const pagerTexts[] = {
    "17.12 08:15:30 12345 B3: Hauptstr.12 Brand Wohnhaus DLK angefordert",
    "18.12 23:01:07 12345 B2: Am Markt 5, Rauch aus Keller, Personen vermisst",
    "19.12 04:44:12 Kein Stichwort bekannt, Wohnhaus Hauptstr. 3",
};

void BM_PagerText(benchmark::State& state)
{
    configure();
    fillLists(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        AlertParser parser(QString::fromUtf8(pagerTexts[i++ % std::size(pagerTexts)]));
        SendPlan plan = parser.evaluate();
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PagerText)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Structured(benchmark::State& state)
{
    configure();
    Core::suchModus.set(Core::SM_MSG);
    fillLists(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        AlertParser parser(true, QStringLiteral("B3: Brand Wohnhaus"), QStringLiteral("Wohnhaus, DLK angefordert"),
            QStringLiteral("Hauptstr.12"), QString(), QString(), QStringLiteral("52.1"), QStringLiteral("7.2"));
        SendPlan plan = parser.evaluate();
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Structured)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
