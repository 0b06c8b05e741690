// Documents written all or nothing, numbered inside their unit of work.

#include "park/document_writer.h"
#include "park/statements.h"
#include "platform/db/attachment_pool.h"
#include "tests/integration/db/scratch_database.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace docs = park::documents;
namespace st = park::statements;

namespace {

// Writes entry, sale and cancellation documents and reads the tables back to see that each is
// stored whole or not at all. The fixture's tests work on demo data with one open stay, following
// its links, times, amounts and counter. The concurrent tests begin without documents, set up
// their own counters at 1, and let several threads write at once. Worker threads only record their
// error text; after the joins the main thread checks those texts, the unbroken numbering and the
// counters.
const docs::Item kWash{10, "PARK-WASH", "Πλύσιμο και στάθμευση", 24, 2, "Τεμάχια"};
const docs::Item kEntryItem{1, "PARK-IN", "Είσοδος στάθμευσης", 24, 1, "Ώρες"};

// The statement must name its count n, which Firebird folds to "N" when it is unquoted.
int64_t count(db::Connection& c, const QString& sql) {
    return c.query(sql).rows.at(0).toInt("N");
}
// The value stored is the next number to hand out, not the last one used: it is 1 before the first
// document and 2 after it. The type must exist, as at(0) throws on an empty result.
int64_t counter(db::Connection& c, int type) {
    return c.query(st::document_type(QString::number(type))).rows.at(0).toInt("Ariumos");
}

// Each test gets a database of its own, because the tests close and reopen the same demo stay,
// document 3, and compare exact numbers.
class Documents : public ::testing::Test {
  protected:
    void SetUp() override {
        demo = dbtest::makeScratchDatabase(true);
        conn = demo->open();
    }
    // A sale that closes the demo stay: one piece at 10 net, which the item's 24 percent turns
    // into 12.4 gross. The type can be replaced to try one that does not exist.
    docs::ExitDocument washSale(int type = 95) const {
        docs::ExitDocument d;
        d.type = type;
        d.customer = 1;
        d.plate = "NAB1010";
        d.payment = 1;
        d.user = 2;
        d.reference = "ΑΕΣ ΕΙΣ#1";
        d.comment = kWash.description;
        d.entry_id = 3;
        d.item = kWash;
        d.quantity = 1;
        d.price = 10;
        return d;
    }
    std::unique_ptr<dbtest::ScratchDatabase> demo;
    // Declared after the database, so it is destroyed first and the connection is closed before
    // its database goes.
    std::unique_ptr<db::Connection> conn;
};

TEST_F(Documents, SaleAndItsCancellationWriteEveryRowAndLink) {
    const auto sale = docs::write_exit(*conn, washSale());
    ASSERT_TRUE(sale);
    EXPECT_EQ(1, sale->number);
    EXPECT_EQ("ΑΛΠ", sale->series);
    EXPECT_EQ(2, counter(*conn, 95));

    const db::Row h = conn->query(st::entry_document(QString::number(sale->id))).rows.at(0);
    EXPECT_EQ(95, h.toInt("Parastatiko"));
    EXPECT_EQ(1, h.toInt("Ariumospar"));
    EXPECT_EQ("ΑΕΣ ΕΙΣ#1", h.toText("Sxetika"));
    EXPECT_DOUBLE_EQ(10, h.toDouble("synolofpa_"));
    EXPECT_DOUBLE_EQ(10, h.toDouble("synolonpe_"));
    EXPECT_DOUBLE_EQ(12.4, h.toDouble("synolo_"));
    EXPECT_DOUBLE_EQ(1, h.toDouble("synoloposothtas_"));
    // "Sxetiko" points to the document that follows. It is null on a fresh sale, holds the
    // cancellation's id later on, and on the entry holds the id of the sale that closed it.
    EXPECT_TRUE(h.isNull("Sxetiko"));

    const db::Row entry = conn->query(st::entry_document("3")).rows.at(0);
    EXPECT_EQ(sale->id, entry.toInt("Sxetiko"));  // the stay is closed
    EXPECT_EQ(kWash.description, entry.toText("Sxolio"));
    EXPECT_TRUE(conn->query(st::timer_list("94")).empty());

    // The stay is stored under the sale's id and runs from the entry's time to the sale's time.
    const db::Row stay =
        conn->query(R"(select * from "kinhseis" where "aapar" = ?)", {int64_t(sale->id)}).rows.at(0);
    EXPECT_EQ(sale->line_id, stay.toInt("Grammh"));
    EXPECT_EQ(entry.toTimestamp("Hmeromhnia"), stay.toTimestamp("Enarjh"));
    EXPECT_EQ(h.toTimestamp("Hmeromhnia"), stay.toTimestamp("Lhjh"));

    // The cancellation takes its sale id, net amount, quantity and price from this lookup by plate
    // and type, so the id comparison further down also checks that the lookup found the right
    // sale.
    const db::Row found = conn->query(st::last_sale("NAB1010", "95")).rows.at(0);
    docs::CancelDocument c;
    c.type = 91;
    c.customer = 1;
    c.plate = "NAB1010";
    c.reference = "ΑΛΠ ΑΛΠ#1";
    c.sale_id = static_cast<int>(found.toInt("Aa"));
    c.sale_type = 95;
    c.inbound = 94;
    c.sale_net = found.toDouble("synolofpa_");
    c.item = kWash;
    c.quantity = found.toDouble("Posothta");
    c.price = found.toDouble("Timh");
    const auto cancel = docs::write_cancellation(*conn, c);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(sale->id, c.sale_id);
    const db::Row ch = conn->query(st::entry_document(QString::number(cancel->id))).rows.at(0);
    EXPECT_DOUBLE_EQ(10, ch.toDouble("synolofpa_"));
    EXPECT_DOUBLE_EQ(12.4, ch.toDouble("synolo_"));
    EXPECT_TRUE(ch.isNull("Plhrvmh"));
    EXPECT_EQ(cancel->id,
              conn->query(st::entry_document(QString::number(sale->id))).rows.at(0).toInt("Sxetiko"));
    EXPECT_EQ(1u, conn->query(st::timer_list("94")).rows.size());  // the stay is open again
}

TEST_F(Documents, ASaleThatLeavesTheCarParkedClosesNothingAndPricesFromTheEntryTime) {
    docs::ExitDocument d = washSale();
    d.close_stay = false;
    QDateTime seenEntry;
    // write_exit supplies both times, and the callback sets quantity and price through its
    // references, replacing the 1 and 10 from washSale.
    d.price_line = [&](const QDateTime& entry, const QDateTime& exit, double& quantity, double& price) {
        seenEntry = entry;
        // The integer division drops seconds, so only whole minutes count: 7230 s are 120 minutes,
        // or 2.0 hours.
        quantity = (entry.secsTo(exit) / 60) / 60.0;
        // Works back from a gross total of 6.2: without the 24 percent it is 5 net, and spread
        // over 2 hours it is 2.5 each. Quantity times price therefore gives 5 net again, however
        // long the stay was.
        price = 6.2 * 100 / 124 / quantity;
    };
    const auto sale = docs::write_exit(*conn, d);
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->entry_time, seenEntry);
    // 0.02 hours are 72 seconds, which leaves room for the time that passes between setting up the
    // demo data and the sale.
    EXPECT_NEAR(2.0, sale->quantity, 0.02);  // the demo car came two hours before
    EXPECT_NEAR(5.0, sale->net, 1e-9);
    EXPECT_NEAR(6.2, sale->gross, 1e-9);
    EXPECT_EQ(1u, conn->query(st::timer_list("94")).rows.size());
}

TEST_F(Documents, AMissingDocumentTypeWritesNothing) {
    const int64_t before = count(*conn, R"(select count(*) as n from "pvlhseis")");
    // An unknown type is reported by an empty result and not by an exception, so callers have to
    // test what they get back.
    EXPECT_FALSE(docs::write_exit(*conn, washSale(12345)));
    docs::EntryDocument e;
    e.type = 12345;
    e.plate = "IKY1234";
    EXPECT_FALSE(docs::write_entry(*conn, e));
    EXPECT_EQ(before, count(*conn, R"(select count(*) as n from "pvlhseis")"));
}

// A failure after the header, the counter and the stay's closing leaves none of them.
TEST_F(Documents, AFailureMidWriteLeavesNoRowOfTheDocument) {
    // The counter is part of the comparison because a failed document must not use up a number,
    // which would leave a gap in the series.
    const auto snapshot = [&] {
        return std::vector<int64_t>{
            count(*conn, R"(select count(*) as n from "pvlhseis")"),
            count(*conn, R"(select count(*) as n from "grammes")"),
            count(*conn, R"(select count(*) as n from "kinhseis")"), counter(*conn, 95),
            count(*conn, R"(select count(*) as n from "pvlhseis" where "Sxetiko" is null)")};
    };
    const auto before = snapshot();

    docs::ExitDocument tooLong = washSale();
    tooLong.item.description = QString(101, u'Χ');  // the line's column holds 100
    EXPECT_THROW(docs::write_exit(*conn, tooLong), db::Error);
    EXPECT_EQ(before, snapshot());

    docs::ExitDocument throwing = washSale();
    // The exception comes from the caller's own callback and not from the database. It must undo
    // the document just the same and come out with its type unchanged.
    throwing.price_line = [](const QDateTime&, const QDateTime&, double&, double&) {
        throw std::runtime_error("pricing failed");
    };
    EXPECT_THROW(docs::write_exit(*conn, throwing), std::runtime_error);
    EXPECT_EQ(before, snapshot());
}

// Four sessions writing entry tickets of one type at once never share a number.
TEST(DocumentsConcurrently, FourSessionsWriteDistinctContiguousNumbers) {
    auto scratch = dbtest::makeScratchDatabase(false);
    auto setup = scratch->open();
    setup->execute(
        R"(insert into "eidhpar" ("Aa", "Parastatiko", "Seira", "Ariumos") values (94, 'Είσοδος', 'Α', 1))");
    constexpr int kSessions = 4, kEach = 100;
    std::vector<std::thread> sessions;
    // One slot per thread, sized before any thread starts. Each thread writes only its own slot,
    // so no lock is needed.
    std::vector<std::string> failures(kSessions);
    for (int s = 0; s < kSessions; ++s) {
        // The session number is captured by value because the loop goes on changing s while the
        // thread runs.
        sessions.emplace_back([&, s] {
            try {
                auto conn = scratch->open();
                for (int i = 0; i < kEach; ++i) {
                    docs::EntryDocument e;
                    e.type = 94;
                    e.plate = QString("S%1N%2").arg(s).arg(i);
                    e.item = kEntryItem;
                    // An empty result would otherwise pass unnoticed here and show up only as a
                    // wrong row count at the end.
                    if (!docs::write_entry(*conn, e)) throw std::runtime_error("type missing");
                }
            } catch (const std::exception& e) {
                failures[s] = e.what();
            }
        });
    }
    for (auto& t : sessions) t.join();
    for (const auto& f : failures) EXPECT_EQ("", f);

    const db::Result numbers = setup->query(R"(select "Ariumospar" from "pvlhseis" order by "Ariumospar")");
    ASSERT_EQ(size_t(kSessions * kEach), numbers.rows.size());
    // Sorted numbers compared with 1 to 400 reveal duplicates and gaps alike: 1, 2, 2, 4 fails at
    // the third place, and 1, 2, 4 does too.
    for (size_t i = 0; i < numbers.rows.size(); ++i)
        EXPECT_EQ(int64_t(i + 1), numbers.rows[i].toInt("Ariumospar"));
    EXPECT_EQ(1 + kSessions * kEach, counter(*setup, 94));
    EXPECT_EQ(kSessions * kEach, count(*setup, R"(select count(*) as n from "grammes")"));
}

}  // namespace

// Pages of one program write entries and sales side by side on the shared pool while another
// program draws entry numbers from the same counter: every number of each type is used once and
// in order, every page's document has its one line, and every stay is closed by one sale.
TEST(DocumentsConcurrently, PagesAndAnotherProgramKeepEachTypeContiguous) {
    using namespace std::chrono_literals;
    auto scratch = dbtest::makeScratchDatabase(false);
    auto setup = scratch->open();
    setup->execute(
        R"(insert into "eidhpar" ("Aa", "Parastatiko", "Seira", "Ariumos") values (94, 'Είσοδος', 'Α', 1))");
    setup->execute(
        R"(insert into "eidhpar" ("Aa", "Parastatiko", "Seira", "Ariumos") values (95, 'Απόδειξη', 'Β', 1))");
    constexpr int kPages = 8, kCars = 12, kOtherEntries = 40;
    auto pool = db::AttachmentPool::shared(scratch->params());
    std::vector<std::thread> threads;
    // The extra last slot, at index kPages, belongs to the other program's thread.
    std::vector<std::string> failures(kPages + 1);
    for (int p = 0; p < kPages; ++p) {
        threads.emplace_back([&, p] {
            try {
                auto conn = db::Connection::open(pool);
                for (int car = 0; car < kCars; ++car) {
                    docs::EntryDocument e;
                    e.type = 94;
                    e.plate = QString("P%1N%2").arg(p).arg(car);
                    e.item = kEntryItem;
                    // value() throws when the type is missing, and the handler below turns that
                    // into this page's failure text.
                    const docs::Written in = docs::write_entry(*conn, e).value();
                    docs::ExitDocument s;
                    s.type = 95;
                    s.plate = e.plate;
                    // Ties the sale to the entry just written, so each page closes only its own
                    // stays.
                    s.entry_id = in.id;
                    s.item = kWash;
                    s.price = 10;
                    docs::write_exit(*conn, s).value();
                }
            } catch (const std::exception& e) {
                failures[p] = e.what();
            }
        });
    }
    // The other program numbers its own entries from the same counter and holds the row a moment
    // before each commit, so the pages' counter updates meet held rows and conflicts.
    threads.emplace_back([&] {
        try {
            auto other = scratch->open();
            for (int i = 0; i < kOtherEntries; ++i) {
                other->unitOfWork([&](db::Executor& ex) {
                    // The update comes before the read. It locks the counter row until the commit,
                    // so no other writer can draw the same number. The counter then already holds
                    // the following number, hence the - 1: from 1 it goes to 2, and this entry
                    // gets 1.
                    ex.execute(st::advance_counter("94"));
                    const int64_t number = ex.query(st::document_type("94")).rows.at(0).toInt("Ariumos") - 1;
                    // Generator values are not given back on rollback, so ids may skip when the
                    // unit is repeated. The document number comes from the counter row, which is
                    // rolled back, and so stays without gaps.
                    const int64_t id = ex.query(st::generator_next("pvlhseis")).rows.at(0).toInt("fname");
                    ex.execute(
                        R"(insert into "pvlhseis" ("Aa", "Parastatiko", "Ariumospar", "Pinakida", "Sxetiko") )"
                        R"(values (?, 94, ?, ?, 0))",
                        {id, number, QString("O%1").arg(i)});
                    // Sleeps inside the unit of work, because after the commit the row would be
                    // free and the pages would have nothing to wait for.
                    std::this_thread::sleep_for(3ms);
                });
            }
        } catch (const std::exception& e) {
            failures[kPages] = e.what();
        }
    });
    for (auto& t : threads) t.join();
    for (const auto& f : failures) EXPECT_EQ("", f);

    // 8 pages with 12 cars make 96 entries and 96 sales. The other program adds 40 entries, which
    // makes 136 of type 94, so the counters end at 137 and 97.
    for (const auto& [type, written] :
         {std::pair{94, kPages * kCars + kOtherEntries}, {95, kPages * kCars}}) {
        const db::Result numbers = setup->query(
            QString(R"(select "Ariumospar" from "pvlhseis" where "Parastatiko" = %1 order by "Ariumospar")")
                .arg(type));
        ASSERT_EQ(size_t(written), numbers.rows.size()) << "type " << type;
        for (size_t i = 0; i < numbers.rows.size(); ++i)
            ASSERT_EQ(int64_t(i + 1), numbers.rows[i].toInt("Ariumospar")) << "type " << type;
        EXPECT_EQ(1 + written, counter(*setup, type));
    }
    // Counts the pages' documents, entries and sales alike, that do not have exactly one line. The
    // plate filter leaves out the other program's entries, which are written without lines.
    EXPECT_EQ(0, count(*setup, R"(select count(*) as n from "pvlhseis" p where "Pinakida" starting with 'P' )"
                               R"(and (select count(*) from "grammes" g where g."Aapar" = p."Aa") <> 1)"));
    // Counts the pages' entries whose link does not lead to exactly one sale. The type condition
    // matters, as a link to some other kind of document would not close the stay.
    EXPECT_EQ(0, count(*setup, R"(select count(*) as n from "pvlhseis" p where "Parastatiko" = 94 )"
                               R"(and "Pinakida" starting with 'P' and (select count(*) from "pvlhseis" s )"
                               R"(where s."Aa" = p."Sxetiko" and s."Parastatiko" = 95) <> 1)"));
    // One stay row per sale: 96, with none left over from attempts that were rolled back and
    // repeated.
    EXPECT_EQ(kPages * kCars, count(*setup, R"(select count(*) as n from "kinhseis")"));
}
