// The cost of a stay counted day by day against the minute walk, by stay length and rule count;
// and a whole list of 20 time-priced services.

#include "park/tariff_calc.h"

#include <benchmark/benchmark.h>

namespace {

// Builds the first count of the ten lines below, so count may be 10 at most: nothing checks it
// against the array. The STAYS lists keep to this with 1, 5 and 10.
std::vector<tariff::Rule> rules(int count) {
    const char* lines[] = {"60|2|00:00|23:59|1234567",
                           "180|4|00:00|23:59|1234567",
                           "1440|8|00:00|23:59|1234567",
                           "1440|6|08:00|19:59|23456|3",
                           "1440|4|20:00|07:59|1234567",
                           "1440|5|08:00|19:59|17",
                           "1440|15|||",
                           "4320|40|||",
                           "600|3|12:00|12:00|246",
                           "900|7|22:30|06:15|1357"};
    std::vector<tariff::Rule> out;
    for (int i = 0; i < count; ++i) out.push_back(tariff::parse_rule(lines[i]));
    return out;
}

// range(0) is the stay in days and range(1) the rule count. The extra 3 h and 25 s keep the exit
// off a whole day and a whole minute: 30 days run from 3 March 10:17 to 2 April 13:17:25. Rules
// and times are made before the loop, so only total_cost is timed.
void stay_cost(benchmark::State& state, tariff::Counting counting) {
    const auto r = rules(int(state.range(1)));
    const QDateTime entry(QDate(2025, 3, 3), QTime(10, 17));
    const QDateTime exit = entry.addDays(state.range(0)).addSecs(3 * 3600 + 25);
    for (auto _ : state) benchmark::DoNotOptimize(tariff::total_cost(r, entry, exit, "D:", counting).total);
}

void BM_Arithmetic(benchmark::State& s) {
    stay_cost(s, tariff::Counting::Arithmetic);
}
void BM_MinuteWalk(benchmark::State& s) {
    stay_cost(s, tariff::Counting::MinuteWalk);
}

void BM_ServiceList20(benchmark::State& state) {
    std::vector<tariff::PriceInput> items(20);
    for (int i = 0; i < 20; ++i) {
        items[i].notes =
            "60|2|00:00|23:59|1234567\n180|4|00:00|23:59|1234567\n1440|8|00:00|23:59|1234567\n"
            "1440|4|20:00|07:59|1234567|" +
            QString::number(i);
        items[i].entry = QDateTime(QDate(2025, 3, 3), QTime(10, 17));
        items[i].now = items[i].entry.addDays(state.range(0)).addSecs(5000);
        items[i].durationCaption = "D:";
    }
    for (auto _ : state)
        for (const auto& in : items) benchmark::DoNotOptimize(tariff::item_price(in).total);
}

// A stay of years, as a check-out of an entry time long past prices it (the office preview stops
// at a year): where it passes 100 ms, and that its analysis stays small.
void BM_LongStayYears(benchmark::State& state) {
    const auto r = rules(int(state.range(1)));
    const QDateTime exit(QDate(2025, 3, 3), QTime(10, 17));
    const QDateTime entry = exit.addYears(-int(state.range(0)));
    qsizetype lines = 0;
    for (auto _ : state) {
        const tariff::Cost cost = tariff::total_cost(r, entry, exit, "D:");
        lines = cost.analysis.size();
        benchmark::DoNotOptimize(cost.total);
    }
    state.counters["lines"] = double(lines);
}

#define STAYS ->ArgsProduct({{1, 30, 100}, {1, 5, 10}})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Arithmetic) STAYS;
BENCHMARK(BM_MinuteWalk) STAYS;
BENCHMARK(BM_ServiceList20)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongStayYears)
    ->ArgsProduct({{1, 10, 30, 100, 300, 1000}, {3, 10}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
