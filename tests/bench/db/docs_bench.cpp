// Prints how many whole entry and exit documents per second reach the disk, forced writes on:
// first written back to back by one raw loop over the Firebird OO API (statements prepared and
// messages laid out once, the floor the engine allows), then by K concurrent writers the way
// kiosk pages write them (the document writer on connections of the shared attachment pool).
// Embedded always; through a Firebird server as well when run_server_bench.sh names one.
//   docs_bench [--seconds S] [--writers 1,8,32,128]

#include "park/document_writer.h"
#include "park/statements.h"
#include "platform/db/attachment_pool.h"
#include "platform/db/client.h"
#include "tests/bench/db/bench_locations.h"
#include "tests/integration/db/scratch_database.h"

#include <QDate>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace docs = park::documents;
using Clock = std::chrono::steady_clock;
using Firebird::IMessageMetadata;
using Firebird::IStatement;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

// gapFree and closeOpenStays pick their rows by these same values, so the writers and the checks
// must go on sharing them.
constexpr int kEntryType = 94, kSaleType = 95;

// What a kiosk page writes for one car: its entry ticket, then its sale.
docs::EntryDocument entryFor(const QString& plate) {
    docs::EntryDocument e;
    e.type = kEntryType;
    e.customer = 1;
    e.plate = plate;
    e.payment = 1;
    // The time is taken at the call, so each car of the page writers carries its own. The raw loop
    // keeps one of these objects for its constants and encodes a fresh time per car instead.
    e.time = QDateTime::currentDateTime();
    e.item = {1, "PARK-IN", "Είσοδος στάθμευσης", 24, 1, "Ώρες"};
    return e;
}

// The id and number must come from the entry just written: the id finds the stay to close, and the
// number goes into the sale as its reference text. The raw loop passes 0 and empty texts, since it
// reads only the constants.
docs::ExitDocument saleFor(const QString& plate, int entryId, const QString& entryNumber) {
    docs::ExitDocument s;
    s.type = kSaleType;
    s.customer = 1;
    s.plate = plate;
    s.payment = 1;
    s.time = QDateTime::currentDateTime();
    s.reference = entryNumber;
    s.item = {10, "PARK-WASH", "Πλύσιμο και στάθμευση", 24, 2, "Τεμάχια"};
    s.comment = s.item.description;
    s.entry_id = entryId;
    s.price = 10;
    return s;
}

// Plates of one width, so that each plate statement keeps one text (and one prepared statement).
QString plate(int writer, int car) {
    // Writer 7 and car 42 give W007N00042. Car numbers wrap at 100000, which works because the
    // plate's earlier stay has been closed by then. Writers 998 and 999 belong to the raw loop and
    // the recording, so page writers, numbered from 0, stay apart from them while K is at most
    // 998.
    return QString("W%1N%2").arg(writer, 3, 10, QChar('0')).arg(car % 100000, 5, 10, QChar('0'));
}

// ---- The raw loop --------------------------------------------------------------------------

ISC_TIMESTAMP encode(const QDateTime& dt) {
    // Firebird counts dates in days from this one, so 18 November 1858 is day 1.
    static const QDate epoch(1858, 11, 17);
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(epoch.daysTo(dt.date()));
    // The time of day is in ten-thousandths of a second: 1.5 s past midnight is 1500 ms and
    // becomes 15000.
    ts.timestamp_time = static_cast<ISC_TIME>(dt.time().msecsSinceStartOfDay()) * 10;
    return ts;
}

// One statement prepared once, its input message laid out once for the kinds of its values (as
// the kiosk binds them) and its output read in place.
class RawStatement {
  public:
    // The recorded parameters serve only for their kinds, which fix the layout of the input
    // message. Their values are not copied, so the caller sets each parameter before the first
    // run.
    RawStatement(ThrowStatusWrapper& st, Firebird::IAttachment* att, ITransaction* tra,
                 const db::Statement& s)
        : st_(st) {
        statement_ =
            att->prepare(&st, tra, 0, s.sql.toUtf8().constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        out_ = statement_->getOutputMetadata(&st);
        // A statement without output columns may have an empty message; one byte keeps the
        // buffer's pointer real.
        outBuffer_.resize(std::max(out_->getMessageLength(&st), 1u));
        // Without parameters in_ stays null, and execute and anyRow then pass null for both the
        // input layout and its data.
        if (s.params.empty()) return;
        IMessageMetadata* declared = statement_->getInputMetadata(&st);
        Firebird::IMetadataBuilder* b = declared->getBuilder(&st);
        declared->release();
        for (unsigned i = 0; i < s.params.size(); ++i) {
            const db::Value& v = s.params[i];
            // The builder starts from the declared types, whose scale would otherwise remain. For
            // a column with two decimals a plain integer 5 would then be read as 0.05.
            b->setScale(&st, i, 0);
            if (std::holds_alternative<int64_t>(v)) {
                // The added 1 is the low bit of the type code, which marks the field as nullable;
                // setNull depends on it.
                b->setType(&st, i, SQL_INT64 + 1);
                b->setLength(&st, i, sizeof(ISC_INT64));
            } else if (std::holds_alternative<double>(v)) {
                b->setType(&st, i, SQL_DOUBLE + 1);
                b->setLength(&st, i, sizeof(double));
            } else if (std::holds_alternative<QDateTime>(v)) {
                b->setType(&st, i, SQL_TIMESTAMP + 1);
                b->setLength(&st, i, sizeof(ISC_TIMESTAMP));
            } else {  // texts, and the NULLs of optional values
                b->setType(&st, i, SQL_VARYING + 1);
                // The length is in bytes, not characters: a Greek letter takes two in UTF-8, so
                // 100 of them fill the field.
                b->setLength(&st, i, 200);
                b->setCharSet(&st, i, 4);  // UTF8
            }
        }
        // Field offsets are known only once the builder has produced the finished layout, so the
        // buffer is sized from that and not from the declared one.
        in_ = b->getMetadata(&st);
        b->release();
        inBuffer_.assign(in_->getMessageLength(&st), 0);
    }
    // Freeing the statement still uses the status object and the attachment, so both must outlive
    // this object.
    ~RawStatement() {
        if (in_) in_->release();
        out_->release();
        statement_->free(&st_);
    }

    // The C++ type of the argument must match the kind recorded for that parameter, because the
    // bytes are copied as they are, with no conversion. That is why callers write int64_t(...) for
    // whole numbers and 0.0, not 0, for doubles.
    RawStatement& set(unsigned i, int64_t v) { return put(i, &v, sizeof v); }
    RawStatement& set(unsigned i, double v) { return put(i, &v, sizeof v); }
    RawStatement& set(unsigned i, const ISC_TIMESTAMP& v) { return put(i, &v, sizeof v); }
    // A varying text is a two-byte length followed by the bytes, with no terminator. The length
    // counts UTF-8 bytes, so a Greek word of four two-byte letters is stored with length 8.
    RawStatement& set(unsigned i, const QString& v) {
        const QByteArray bytes = v.toUtf8();
        const auto len = static_cast<ISC_USHORT>(bytes.size());
        unsigned char* field = inBuffer_.data() + in_->getOffset(&st_, i);
        std::memcpy(field, &len, sizeof len);
        std::memcpy(field + sizeof len, bytes.constData(), len);
        nullFlag(i) = 0;
        return *this;
    }
    // Only the flag changes. It holds for later runs too, as the buffer is reused, until a set of
    // the same parameter clears it.
    RawStatement& setNull(unsigned i) {
        nullFlag(i) = -1;
        return *this;
    }

    // Runs it; a singleton select leaves its row in the output buffer.
    void execute(ITransaction* tra) {
        // Updates and inserts without output columns must get null for the output layout and
        // buffer.
        const bool returns = out_->getCount(&st_) > 0;
        statement_->execute(&st_, tra, in_, in_ ? inBuffer_.data() : nullptr, returns ? out_ : nullptr,
                            returns ? outBuffer_.data() : nullptr);
    }
    // Read it right after execute, before the statement runs again.
    int affected() { return static_cast<int>(statement_->getAffectedRecords(&st_)); }
    // Runs a select through a cursor; whether it gave a row.
    bool anyRow(ITransaction* tra) {
        // Finding no row is a normal answer here: fetchNext then returns another code than
        // RESULT_OK and does not throw. The cursor is closed each time so that the statement can
        // be opened again for the next car.
        Firebird::IResultSet* rs =
            statement_->openCursor(&st_, tra, in_, in_ ? inBuffer_.data() : nullptr, out_, 0);
        const bool found = rs->fetchNext(&st_, outBuffer_.data()) == Firebird::IStatus::RESULT_OK;
        rs->close(&st_);
        return found;
    }

    // Columns of a "select *" are found by their alias, matched with case. rawLoop does this once
    // before the clock starts, so the timed part uses plain indexes.
    unsigned column(const char* alias) const {
        for (unsigned i = 0; i < out_->getCount(&st_); ++i)
            if (std::strcmp(out_->getAlias(&st_, i), alias) == 0) return i;
        throw std::runtime_error(std::string("no column ") + alias);
    }
    bool isNull(unsigned i) const {
        return *reinterpret_cast<const short*>(outBuffer_.data() + out_->getNullOffset(&st_, i)) != 0;
    }
    int64_t integer(unsigned i) const {
        const unsigned char* p = outBuffer_.data() + out_->getOffset(&st_, i);
        // The nullable bit is masked off so that one case serves both forms of a type. The scale
        // is not applied, so this suits whole-number columns; types not listed are read as eight
        // bytes.
        switch (out_->getType(&st_, i) & ~1u) {
            case SQL_SHORT:
                return *reinterpret_cast<const int16_t*>(p);
            case SQL_LONG:
                return *reinterpret_cast<const int32_t*>(p);
            default:
                return *reinterpret_cast<const int64_t*>(p);
        }
    }
    // The field must be a varying text: its first two bytes are the length and the characters
    // follow them.
    QString text(unsigned i) const {
        const unsigned char* p = outBuffer_.data() + out_->getOffset(&st_, i);
        return QString::fromUtf8(reinterpret_cast<const char*>(p + 2),
                                 *reinterpret_cast<const ISC_USHORT*>(p));
    }
    ISC_TIMESTAMP timestamp(unsigned i) const {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, outBuffer_.data() + out_->getOffset(&st_, i), sizeof ts);
        return ts;
    }

  private:
    // Clearing the flag matters because an earlier setNull may have left it at -1 in the reused
    // buffer, and the new value would then be ignored.
    RawStatement& put(unsigned i, const void* v, size_t n) {
        std::memcpy(inBuffer_.data() + in_->getOffset(&st_, i), v, n);
        nullFlag(i) = 0;
        return *this;
    }
    // The flag is a short at an offset of its own in the message, apart from the value; 0 means a
    // value and -1 means NULL.
    short& nullFlag(unsigned i) {
        return *reinterpret_cast<short*>(inBuffer_.data() + in_->getNullOffset(&st_, i));
    }

    ThrowStatusWrapper& st_;
    IStatement* statement_ = nullptr;
    IMessageMetadata* in_ = nullptr;
    IMessageMetadata* out_ = nullptr;
    std::vector<unsigned char> inBuffer_, outBuffer_;
};

// The statements the document writer runs for one entry and one exit, in order, as its
// connection's monitor sees them.
struct Recorded {
    std::vector<db::Statement> entry, exit;
};

// This writes a real entry and its sale on plate W999N00000. The sale closes the stay, so the same
// plate can enter again on the next run.
Recorded recordWriter(const db::ConnectParams& where) {
    auto conn = db::Connection::open(where);
    Recorded r;
    std::vector<db::Statement>* into = &r.entry;
    // The monitor reads "into" by reference at each statement, so moving the pointer between the
    // two calls below splits the recording into entry and exit.
    conn->setMonitor([&](const QString& sql, const db::Params& p) { into->push_back({sql, p}); });
    const QString car = plate(999, 0);
    const docs::Written in = *docs::write_entry(*conn, entryFor(car));
    into = &r.exit;
    docs::write_exit(*conn, saleFor(car, in.id, QString::number(in.number)));
    // The monitor refers to locals of this function, so it is taken off before they go.
    conn->setMonitor(nullptr);
    return r;
}

// The order the raw loop fills values in; the bench stops when the writer runs anything else.
const QStringList kEntryShape{"update \"eidhpar\"",
                              "select * from \"eidhpar\"",
                              "select gen_id(\"gen_pvlhseis_id\"",
                              "select gen_id(\"gen_grammes_id\"",
                              "-- CHECK IF IN",
                              "insert into \"pvlhseis\"",
                              "insert into \"grammes\""};
// The position of each text is the index rawLoop uses: ex[4] reads the stay, ex[6] closes it and
// ex[8] writes the last row. A change of order here needs the same change there.
const QStringList kExitShape{"update \"eidhpar\"",
                             "select * from \"eidhpar\"",
                             "select gen_id(\"gen_pvlhseis_id\"",
                             "select gen_id(\"gen_grammes_id\"",
                             "select * from \"pvlhseis\"",
                             "insert into \"pvlhseis\"",
                             "update \"pvlhseis\" set \"Sxolio\"",
                             "insert into \"grammes\"",
                             "insert into \"kinhseis\""};

void checkShape(const std::vector<db::Statement>& got, const QStringList& shape, const char* what) {
    bool same = got.size() == size_t(shape.size());
    // Only the beginnings are compared. When a statement's parameters change further on, the
    // indexes given to set in rawLoop must be changed by hand.
    for (size_t i = 0; same && i < got.size(); ++i) same = got[i].sql.startsWith(shape[int(i)]);
    if (!same) {
        std::string texts;
        for (const auto& s : got) texts += "\n  " + s.sql.left(60).toStdString();
        throw std::runtime_error(std::string("the document writer's ") + what +
                                 " no longer runs the statements the raw loop mirrors:" + texts);
    }
}

// One car after another: its entry ticket in one transaction, its sale in the next, each
// committed with forced writes, on one attachment. Returns documents per second.
double rawLoop(const db::ConnectParams& where, const Recorded& rec, double seconds) {
    const db::detail::Client& client = db::detail::loadClient(where.library);
    ThrowStatusWrapper st(client.master->getStatus());
    Firebird::IAttachment* att = bench::attachRaw(client, st, where);
    // The kiosk's write transaction: read committed, record versions, a bounded lock wait.
    Firebird::IXpbBuilder* tpb = client.util->getXpbBuilder(&st, Firebird::IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&st, isc_tpb_write);
    tpb->insertTag(&st, isc_tpb_read_committed);
    tpb->insertTag(&st, isc_tpb_rec_version);
    tpb->insertTag(&st, isc_tpb_wait);
    // A wait for another transaction's row lock ends with an error after 3 seconds, which the
    // status wrapper throws.
    tpb->insertInt(&st, isc_tpb_lock_timeout, 3);
    const auto begin = [&] {
        return att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    };

    double rate = 0;
    {
        // Prepared statements belong to the attachment, so they outlive this transaction and run
        // in the later ones. The enclosing block makes sure they are freed before the attachment
        // is detached.
        ITransaction* prep = begin();
        std::vector<std::unique_ptr<RawStatement>> en, ex;
        for (const auto& s : rec.entry) en.push_back(std::make_unique<RawStatement>(st, att, prep, s));
        for (const auto& s : rec.exit) ex.push_back(std::make_unique<RawStatement>(st, att, prep, s));
        prep->commit(&st);
        const unsigned ariumos = en[1]->column("Ariumos"), seira = en[1]->column("Seira");
        const unsigned saleAriumos = ex[1]->column("Ariumos"), saleSeira = ex[1]->column("Seira");
        const unsigned sxetiko = ex[4]->column("Sxetiko"), hmeromhnia = ex[4]->column("Hmeromhnia");
        // These two supply the values that stay the same for every car; plate, times, ids and
        // numbers are filled in inside the loop.
        const docs::EntryDocument e0 = entryFor(QString());
        const docs::ExitDocument s0 = saleFor(QString(), 0, QString());
        // With a price of 10 and a VAT of 24 the gross is 10 + 24 * 10 / 100 = 12.4.
        const double net = s0.price, gross = net + s0.item.vat * net / 100;

        int documents = 0;
        const auto started = Clock::now();
        const auto until = started + std::chrono::duration<double>(seconds);
        // The clock is checked only between cars, so a car once begun gets both its documents.
        for (int car = 0; Clock::now() < until; ++car) {
            const QString p = plate(998, car);
            // The entry ticket.
            ITransaction* tra = begin();
            // The update comes before the read because it locks the counter's row until the
            // commit, so no other writer can take the same number meanwhile.
            en[0]->execute(tra);
            en[1]->execute(tra);
            // The row is read after the update and already stands one past this document: a
            // counter of 58 gives number 57.
            const int64_t number = en[1]->integer(ariumos) - 1;
            const QString series = en[1]->text(seira);
            // Generators step outside the transaction, so a rollback leaves a gap in the ids. The
            // document number comes from a table row and is rolled back with it.
            en[2]->execute(tra);
            const int64_t id = en[2]->integer(0);
            en[3]->execute(tra);
            const int64_t lineId = en[3]->integer(0);
            if (en[4]->set(0, p).anyRow(tra)) throw std::runtime_error("plate already in");
            const ISC_TIMESTAMP inTime = encode(QDateTime::currentDateTime());
            // The indexes follow the order of the parameters in the recorded insert.
            en[5]->set(0, id).set(1, int64_t(kEntryType)).set(2, inTime).set(3, int64_t(e0.customer));
            en[5]->set(4, series).set(5, number).set(6, p).set(7, QString()).set(8, int64_t(*e0.payment));
            en[5]->setNull(9).setNull(10);
            for (unsigned i = 11; i < 20; ++i) en[5]->set(i, 0.0);
            en[5]->execute(tra);
            en[6]->set(0, lineId).set(1, id).set(2, int64_t(e0.item.id)).set(3, e0.item.code);
            en[6]->set(4, e0.item.description).set(5, e0.item.vat).set(6, 0.0).set(7, int64_t(e0.item.unit));
            en[6]->set(8, e0.item.unit_name).set(9, 0.0).set(10, 0.0).execute(tra);
            // With forced writes on, the commit returns once the ticket is on disk; it also
            // releases the counter's row. The document is counted only after that.
            tra->commit(&st);
            ++documents;

            // Its sale.
            tra = begin();
            ex[0]->execute(tra);
            ex[1]->execute(tra);
            const int64_t saleNumber = ex[1]->integer(saleAriumos) - 1;
            const QString saleSeries = ex[1]->text(saleSeira);
            ex[2]->execute(tra);
            const int64_t saleId = ex[2]->integer(0);
            ex[3]->execute(tra);
            const int64_t saleLine = ex[3]->integer(0);
            ex[4]->set(0, id).execute(tra);
            // A null Sxetiko marks a stay as open; the update in ex[6] is given the sale's id to
            // close it.
            if (!ex[4]->isNull(sxetiko)) throw std::runtime_error("stay not open");
            // The entry time is kept from the stored row, since the last insert records it beside
            // the exit time.
            const ISC_TIMESTAMP entered = ex[4]->timestamp(hmeromhnia);
            const ISC_TIMESTAMP outTime = encode(QDateTime::currentDateTime());
            ex[5]->set(0, saleId).set(1, int64_t(kSaleType)).set(2, outTime).set(3, int64_t(s0.customer));
            ex[5]->set(4, saleSeries).set(5, saleNumber).set(6, p).set(7, QString::number(number));
            ex[5]->set(8, int64_t(*s0.payment)).setNull(9).set(10, s0.comment);
            ex[5]->set(11, net).set(12, net).set(13, gross).set(14, 1.0);
            for (unsigned i = 15; i < 20; ++i) ex[5]->set(i, 0.0);
            ex[5]->execute(tra);
            ex[6]->set(0, s0.comment).set(1, saleId).set(2, id).execute(tra);
            // Any count other than one means this sale did not close exactly its own stay, and the
            // bench ends.
            if (ex[6]->affected() != 1) throw std::runtime_error("stay not closed");
            ex[7]->set(0, saleLine).set(1, saleId).set(2, int64_t(s0.item.id)).set(3, s0.item.code);
            ex[7]->set(4, s0.item.description).set(5, s0.item.vat).set(6, 0.0).set(7, int64_t(s0.item.unit));
            ex[7]->set(8, s0.item.unit_name).set(9, s0.price).set(10, 1.0).execute(tra);
            ex[8]->set(0, saleLine).set(1, saleId).set(2, entered).set(3, outTime).execute(tra);
            tra->commit(&st);
            ++documents;
        }
        // The real elapsed time is used, not the time asked for, because the last car may run past
        // the limit. It is taken before the statements are freed, so cleaning up is not counted.
        rate = documents / std::chrono::duration<double>(Clock::now() - started).count();
    }
    tpb->dispose();
    att->detach(&st);
    st.dispose();
    return rate;
}

// ---- Many pages ----------------------------------------------------------------------------

struct PagesFigure {
    // An empty failure means that no writer threw; the count and rate are filled in either way.
    double rate = 0;
    int documents = 0;
    std::string failure;
};

// K writers, each with a connection on the process's shared pool as a kiosk page has, writing
// cars (entry, then sale) until the time is up.
PagesFigure manyPages(const db::ConnectParams& where, int writers, double seconds) {
    auto pool = db::AttachmentPool::shared(where);
    std::atomic<int> documents{0}, ready{0};
    std::atomic<bool> go{false}, stop{false};
    std::vector<std::string> failures(static_cast<size_t>(writers));
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            try {
                auto conn = db::Connection::open(pool);
                // Each writer reports in and then spins until go, so the time spent connecting
                // stays out of the figure.
                ++ready;
                while (!go) std::this_thread::yield();
                for (int car = 0; !stop; ++car) {
                    const QString p = plate(w, car);
                    const docs::Written in = *docs::write_entry(*conn, entryFor(p));
                    ++documents;
                    if (stop) break;  // the stay is left open; its plate is not used again
                    docs::write_exit(*conn, saleFor(p, in.id, QString::number(in.number)));
                    ++documents;
                }
            } catch (const std::exception& e) {
                // Every writer has its own slot, so no lock is needed; the slots are read after
                // the threads are joined.
                failures[static_cast<size_t>(w)] = e.what();
                stop = true;
                // A writer that fails to connect must count as ready too, or the wait below would
                // never end.
                ++ready;
            }
        });
    }
    // Every page has attached, and the attachments beyond the pool's idle ones are gone again.
    while (ready < writers) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto started = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    PagesFigure f;
    f.documents = documents;
    // The clock is read after the joins, so documents finished after stop count together with the
    // time they took: 1040 documents in 5.2 s give 200 per second.
    f.rate = documents / std::chrono::duration<double>(Clock::now() - started).count();
    for (const auto& e : failures)
        if (!e.empty()) f.failure = e;
    return f;
}

// Numbers of a type: distinct and without gaps from the first to the last.
bool gapFree(db::Connection& conn, int type) {
    // Numbers 5, 6, 7 pass: three rows, three distinct, and 7 - 5 + 1 = 3. With 5, 6, 8 the span
    // is 4 against three rows; with 5, 6, 6, 8 the span fits but only three are distinct. All rows
    // of the type count, not just this run's.
    const db::Row r = conn.query(QString(R"(select count(*) as n, count(distinct "Ariumospar") as d, )"
                                         R"(min("Ariumospar") as lo, max("Ariumospar") as hi )"
                                         R"(from "pvlhseis" where "Parastatiko" = %1)")
                                     .arg(type))
                          .rows.at(0);
    return r.toInt("n") == r.toInt("d") && r.toInt("hi") - r.toInt("lo") + 1 == r.toInt("n");
}

// Plates of the writers' cars may be in again in the next figure: the stays left open end here.
void closeOpenStays(db::Connection& conn) {
    // Each figure numbers its cars from 0 again, so an open stay would make the same plate look
    // already in. Any non-null Sxetiko ends a stay, and -1 does so without a sale.
    conn.execute(
        QString(R"(update "pvlhseis" set "Sxetiko" = -1 where "Parastatiko" = %1 and "Sxetiko" is null )"
                R"(and "Pinakida" starting with 'W')")
            .arg(kEntryType));
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    std::vector<int> writers{1, 8, 32, 128};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--seconds") {
            seconds = std::stod(argv[i + 1]);
        } else if (opt == "--writers") {
            writers.clear();
            for (const QString& k : QString(argv[i + 1]).split(',')) writers.push_back(k.toInt());
        } else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--writers 1,8,32,128]\n", argv[0]);
            return 2;
        }
    }
    try {
        dbtest::useOwnLockFolderIfNeeded();
        for (const bench::Location& at : bench::locations()) {
            // This connection stays open for all figures of the location and also serves the
            // clean-up and the final check of the numbers.
            auto check = db::Connection::open(at.params);
            const bool forced =
                check->query("select mon$forced_writes as f from mon$database").rows.at(0).toInt("F") == 1;
            // Without forced writes a commit can return before the data is on disk, and the
            // figures would measure something else.
            if (!forced) throw std::runtime_error(at.name + ": the database has forced writes off");
            // Recording and both shape checks come before any timing, so a changed writer stops
            // the bench before it prints a figure for this location.
            const Recorded rec = recordWriter(at.params);
            checkShape(rec.entry, kEntryShape, "entry");
            checkShape(rec.exit, kExitShape, "exit");

            const double raw = rawLoop(at.params, rec, seconds);
            std::printf("%s, forced writes on, %.0f s per figure\n", at.name.c_str(), seconds);
            std::printf("  %-26s %8.1f documents/s\n", "raw loop, one attachment", raw);
            for (int k : writers) {
                closeOpenStays(*check);
                const PagesFigure f = manyPages(at.params, k, seconds);
                char label[64];
                std::snprintf(label, sizeof label, "pages, K = %d", k);
                std::printf("  %-26s %8.1f documents/s  %5.1f%% of raw  (%d documents)%s%s\n", label, f.rate,
                            100 * f.rate / raw, f.documents,
                            f.failure.empty() ? "" : "  FAILED: ", f.failure.c_str());
                // Each line is flushed at once, so finished figures show even when the output goes
                // to a pipe and a later one fails.
                std::fflush(stdout);
            }
            const bool ok = gapFree(*check, kEntryType) && gapFree(*check, kSaleType);
            std::printf("  numbers of both types gap-free: %s\n", ok ? "yes" : "NO");
            if (!ok) return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "docs_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
