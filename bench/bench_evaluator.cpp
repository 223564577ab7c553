// The evaluator on pager texts and structured alarms against code lists of 10, 1,000 and
// 10,000 entries. Only the evaluation is timed: evaluate() stops where the sender would start.
#include "BenchLists.h"
#include "alert/AlertParser.h"
#include "alert/KeywordPatterns.h"
#include "base/Core.h"
#include "log/Logger.h"

#include <benchmark/benchmark.h>

namespace {

// The Core settings are global and outlast a benchmark, so each benchmark calls this first;
// otherwise the search mode BM_Structured sets would carry over into the next one.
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
    // Google Benchmark may call this function several times per size while it settles the
    // iteration count; the list is filled on each call, but outside the timed loop.
    BenchLists::fill(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        // The texts take turns: rounds 0, 1, 2, 3 use texts 0, 1, 2, 0, so the figure is a mean
        // over all three. Building the parser is timed too.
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
    // Must follow configure(), which would set the mode back to SM_ALLOVER.
    Core::suchModus.set(Core::SM_MSG);
    BenchLists::fill(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        AlertParser parser(true, QStringLiteral("B3: Brand Wohnhaus"), QStringLiteral("Wohnhaus, DLK angefordert"),
            QStringLiteral("Hauptstr.12"), QString(), QString(), QStringLiteral("52.1"), QStringLiteral("7.2"));
        SendPlan plan = parser.evaluate();
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Structured)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What a newly published keyword list costs before its first alarm: its patterns checked and
// its prefilter built.
void BM_KeywordIndex(benchmark::State& state)
{
    configure();
    BenchLists::fill(static_cast<int>(state.range(0)));
    // Taken once before the loop, so every round indexes the same list and the snapshot's cost
    // stays out of the figure.
    const auto list = Core::alertCodes.snapshot();
    for (auto _ : state) {
        // Made anew each round, so its construction and destruction are both timed.
        KeywordPatterns patterns(*list);
        benchmark::DoNotOptimize(patterns);
    }
}
BENCHMARK(BM_KeywordIndex)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
