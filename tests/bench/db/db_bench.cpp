// Prints figures for the database layer on a demo database: the generator read through the
// layer and through the raw OO API on the same prepared statement, connecting, and one whole
// sale written in one unit of work. Always embedded; through a Firebird server as well when
// the server environment of run_server_bench.sh names one (its database holds the demo data).

#include "park/document_writer.h"
#include "park/statements.h"
#include "platform/db/client.h"
#include "tests/bench/db/bench_locations.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void GeneratorReadThroughLayer(benchmark::State& state, const db::ConnectParams& where) {
    auto conn = db::Connection::open(where);
    const park::Statement s = park::statements::generator_current();
    for (auto _ : state) benchmark::DoNotOptimize(conn->query(s).rows.at(0).toInt("fname"));
}

// The same statement by hand: attached, prepared and with its output buffer laid out once.
void GeneratorReadRawApi(benchmark::State& state, const db::ConnectParams& where) {
    const db::detail::Client& client = db::detail::loadClient({});
    Firebird::ThrowStatusWrapper st(client.master->getStatus());
    Firebird::IAttachment* att = bench::attachRaw(client, st, where);
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
    Firebird::ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    const QByteArray sql = park::statements::generator_current().sql.toUtf8();
    Firebird::IStatement* stmt =
        att->prepare(&st, tra, 0, sql.constData(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    Firebird::IMessageMetadata* out = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> buffer(out->getMessageLength(&st));
    const unsigned offset = out->getOffset(&st, 0);
    for (auto _ : state) {
        Firebird::IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, out, 0);
        rs->fetchNext(&st, buffer.data());
        int64_t v;
        std::memcpy(&v, buffer.data() + offset, sizeof v);
        benchmark::DoNotOptimize(v);
        rs->close(&st);
    }
    out->release();
    stmt->free(&st);
    tra->commit(&st);
    att->detach(&st);
    st.dispose();
}

void Connect(benchmark::State& state, const db::ConnectParams& where) {
    auto keep = db::Connection::open(where);  // the database stays open, as with other sessions running
    for (auto _ : state) benchmark::DoNotOptimize(db::Connection::open(where));
}

void ExitDocumentInOneUnitOfWork(benchmark::State& state, const db::ConnectParams& where) {
    auto conn = db::Connection::open(where);
    const park::documents::Item item{10, "PARK-WASH", "Πλύσιμο και στάθμευση", 24, 2, "Τεμάχια"};
    for (auto _ : state) {
        state.PauseTiming();
        park::documents::EntryDocument entry;
        entry.type = 94;
        entry.plate = "BEN1234";
        entry.item = item;
        const int entryId = park::documents::write_entry(*conn, entry)->id;
        state.ResumeTiming();
        park::documents::ExitDocument sale;
        sale.type = 95;
        sale.plate = "BEN1234";
        sale.entry_id = entryId;
        sale.comment = item.description;
        sale.item = item;
        sale.price = 10;
        benchmark::DoNotOptimize(park::documents::write_exit(*conn, sale));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const bench::Location& at : bench::locations()) {
        const db::ConnectParams p = at.params;
        benchmark::RegisterBenchmark(("GeneratorReadThroughLayer/" + at.name).c_str(),
                                     GeneratorReadThroughLayer, p);
        benchmark::RegisterBenchmark(("GeneratorReadRawApi/" + at.name).c_str(), GeneratorReadRawApi, p);
        benchmark::RegisterBenchmark(("Connect/" + at.name).c_str(), Connect, p)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ExitDocumentInOneUnitOfWork/" + at.name).c_str(),
                                     ExitDocumentInOneUnitOfWork, p)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
