// Prints figures for the database layer on an embedded demo database:
// the generator read through the layer and through the raw OO API on the same prepared
// statement, connecting, and one whole sale written in one unit of work.

#include "park/document_writer.h"
#include "park/statements.h"
#include "platform/db/client.h"
#include "tests/integration/db/scratch_database.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

dbtest::ScratchDatabase* demo() {
    static auto* db = dbtest::makeScratchDatabase(true).release();
    return db;
}

void GeneratorReadThroughLayer(benchmark::State& state) {
    auto conn = demo()->open();
    const park::Statement s = park::statements::generator_current();
    for (auto _ : state) benchmark::DoNotOptimize(conn->query(s.text).rows.at(0).toInt("fname"));
}
BENCHMARK(GeneratorReadThroughLayer);

void GeneratorReadRawApi(benchmark::State& state) {
    const db::detail::Client& client = db::detail::loadClient({});
    Firebird::ThrowStatusWrapper st(client.master->getStatus());
    Firebird::IXpbBuilder* dpb = client.util->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
    Firebird::IAttachment* att = client.provider->attachDatabase(
        &st, demo()->file.toUtf8().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
    Firebird::ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    const QByteArray sql = park::statements::generator_current().text.toUtf8();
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
    dpb->dispose();
    st.dispose();
}
BENCHMARK(GeneratorReadRawApi);

void ConnectEmbedded(benchmark::State& state) {
    auto keep = demo()->open();  // the engine and the file stay open, as with other sessions running
    for (auto _ : state) benchmark::DoNotOptimize(demo()->open());
}
BENCHMARK(ConnectEmbedded)->Unit(benchmark::kMillisecond);

void ExitDocumentInOneUnitOfWork(benchmark::State& state) {
    auto conn = demo()->open();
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
BENCHMARK(ExitDocumentInOneUnitOfWork)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
