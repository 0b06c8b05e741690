// What a session start and a busy log cost: reading settings that are already in the file, and
// appending log lines to the day's shared file from one or several sessions at once.
//   common_bench [--benchmark_filter=...]
#include "common/CLogDisk.h"
#include "common/ini_utf8.h"
#include "common/kelvotools.h"
#include "common/local_zone.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A park.ini with 30 keys, read key by key as a session start does.
void BM_IniReadExistingKeys(benchmark::State& state) {
    const QString file = scratch().filePath("park.ini");
    for (int k = 0; k < 30; ++k) ini_utf8::ini_value(file, "General", QString("key%1").arg(k), 1, "value");
    for (auto _ : state)
        for (int k = 0; k < 30; ++k)
            benchmark::DoNotOptimize(ini_utf8::ini_value(file, "General", QString("key%1").arg(k), 1, "x"));
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_IniReadExistingKeys)->Unit(benchmark::kMillisecond);

// A fresh settings file filled with its 13 keys, each written with its default (first start).
void BM_IniFirstStartFill(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        const QString file = scratch().filePath(QString("settings%1.ini").arg(round++));
        for (int k = 0; k < 13; ++k) ini_utf8::ini_value(file, "General", QString("key%1").arg(k), 1, "1");
    }
    state.SetItemsProcessed(state.iterations() * 13);
}
BENCHMARK(BM_IniFirstStartFill)->Unit(benchmark::kMillisecond);

// A list's worth of entry times made local, as rows are read: with the zone left to the C library
// (arg 0, it looks at the zone file for each) and named once at start (arg 1, as ornis_park runs).
void BM_LocalTimesOfAList(benchmark::State& state) {
    const QByteArray saved = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    qunsetenv("TZ");
    tzset();
    if (state.range(0)) kelvo::pin_local_zone();
    for (auto _ : state)
        for (int row = 0; row < 200; ++row)
            benchmark::DoNotOptimize(
                QDateTime(QDate(2026, 12, 14), QTime(row / 60, row % 60)).toSecsSinceEpoch());
    state.SetItemsProcessed(state.iterations() * 200);
    if (wasSet)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
}
BENCHMARK(BM_LocalTimesOfAList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Log lines as the kiosk writes them; with several threads, each thread is a session of its own.
void BM_LogLine(benchmark::State& state) {
    qputenv("APPDATA", scratch().filePath("appdata").toUtf8());
    TLogDisk log("/opt/ornis/ornis_park", "Ornis - Park");
    log.setFileNameFormat(ffDateFormat);
    log.IgnoreHeader = true;
    log.ContinuousWrite = true;
    log.Active = true;
    log.Loaded();
    const QString text = QStringLiteral("Print: /opt/ornis/templates/receipt.txt - Receipt printer");
    for (auto _ : state) log.Log(text);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(8)->UseRealTime();

void BM_FormatNumber(benchmark::State& state) {
    double value = 0.005;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_number(0, 2, true, value));
        value += 1.37;
    }
}
BENCHMARK(BM_FormatNumber);

void BM_TextToFloat(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(text_to_float(QStringLiteral("€ 1234.56")));
}
BENCHMARK(BM_TextToFloat);

}  // namespace
