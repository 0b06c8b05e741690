// The database layer against a real embedded Firebird database.

#include "platform/db/database.h"
#include "platform/db/opening.h"
#include "tests/integration/db/scratch_database.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

using db::Params;
using db::Value;

namespace {

// The tests of the suite share one database, since creating it is the costly part, and each gets a
// fresh connection and an empty "t". A test may leave rows in "t" behind, but a change to the
// tables themselves would reach the tests after it.
class DbLayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Kept as a plain pointer so that the database is removed in TearDownTestSuite and not at
        // some point during the program's exit.
        scratch = dbtest::makeScratchDatabase(false).release();
        auto c = scratch->open();
        c->execute(R"(create table "t" ("i" integer, "d" double precision, "s" varchar(50),
                       "ts" timestamp, "m" blob sub_type text, "n" integer, "c" char(4)))");
        // A memo whose bytes are no text of its character set: reading it fails part way.
        c->execute(R"(create table "bad" ("m" blob sub_type text character set win1253))");
        c->execute(
            R"(insert into "bad" values (cast(x'41AA42' as blob sub_type text character set win1253)))");
    }
    // Each test's connection went with its fixture object, so none of them is open when the
    // database is deleted.
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override {
        conn = scratch->open();
        // Cleared before the test and not after it, so rows left by a test that failed half way do
        // no harm.
        conn->execute(R"(delete from "t")");
    }
    static dbtest::ScratchDatabase* scratch;
    std::unique_ptr<db::Connection> conn;
};
dbtest::ScratchDatabase* DbLayer::scratch = nullptr;

TEST_F(DbLayer, ValuesRoundTripThroughParametersAndTypedGetters) {
    const QDateTime when(QDate(2025, 3, 3), QTime(10, 15, 30, 123));
    // The apostrophe and the accented Greek letters would show a value pasted into the SQL text or
    // converted through the wrong character set.
    const QString text = QStringLiteral("Ο'Μπράιαν ΆΒΓ");
    QString memo;
    // As UTF-8 the 3000 lines come to 73,890 bytes, more than the 65,535 one blob segment can
    // hold, so both writing and reading have to go through several segments.
    for (int i = 0; i < 3000; ++i)
        memo += QStringLiteral("γραμμή %1|60|2,5\n").arg(i);  // spans blob segments
    ASSERT_EQ(1, conn->execute(R"(insert into "t" ("i","d","s","ts","m","n","c") values (?,?,?,?,?,?,?))",
                               {int64_t(42), 2.5, text, when, memo, Value{}, QStringLiteral("ab")}));

    // An integer times 1.5 is an exact number with one decimal, held by the engine as 630 with a
    // scale of -1. A getter that ignored the scale would return 630 and not 63.
    const db::Result r =
        conn->query(R"(select "i", "d", "s", "ts", "m", "n", "c", "i" * 1.5 as "scaled" from "t")");
    ASSERT_EQ(1u, r.rows.size());
    const db::Row& row = r.rows[0];
    EXPECT_EQ(QStringList({"i", "d", "s", "ts", "m", "n", "c", "scaled"}), r.columns);
    EXPECT_EQ(42, row.toInt("i"));
    EXPECT_DOUBLE_EQ(2.5, row.toDouble("d"));
    EXPECT_EQ(text, row.toText("s"));
    EXPECT_EQ(when, row.toTimestamp("ts"));
    EXPECT_EQ(memo, row.toText("m"));
    EXPECT_TRUE(row.isNull("n"));
    EXPECT_FALSE(row.isNull("i"));
    // The typed getters turn a null into 0, an empty text or an invalid time without an error, so
    // code that must tell a null from a zero has to ask isNull.
    EXPECT_EQ(0, row.toInt("n"));
    EXPECT_EQ(QString(), row.toText("n"));
    EXPECT_FALSE(row.toTimestamp("n").isValid());
    EXPECT_EQ(QStringLiteral("ab"), row.toText("c"));  // fixed-width padding removed
    EXPECT_DOUBLE_EQ(63.0, row.toDouble("scaled"));    // a scaled numeric reads as a number
    EXPECT_TRUE(row.has("m"));
    EXPECT_TRUE(row.has("SCALED"));  // names are matched exactly first, then in any case
    EXPECT_FALSE(row.has("missing"));
    // A null is tolerated but an unknown column is not: a misspelt name throws here and does not
    // pass for an empty value.
    EXPECT_THROW(row.toInt("missing"), db::Error);
}

TEST_F(DbLayer, ErrorsCarryFirebirdsMessage) {
    try {
        conn->query(R"(select * from "nosuch")");
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("nosuch")) << e.what();
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Table unknown")) << e.what();
        EXPECT_NE(0, e.code);
    }
    try {
        // Sixty characters for a column of fifty: the value is refused with an error, not cut to
        // fit.
        conn->execute(R"(insert into "t" ("s") values (?))", {QString(60, u'x')});
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("truncation")) << e.what();
    }
    // The statement has one placeholder and gets no value, which is an error and not a comparison
    // with null.
    EXPECT_THROW(conn->query(R"(select * from "t" where "i" = ?)", {}), db::Error);
    // The connection stays usable after errors.
    EXPECT_EQ(0u, conn->query(R"(select * from "t")").rows.size());
}

TEST_F(DbLayer, ExecuteCountsRowsAndReturnsWhatTheStatementReturns) {
    for (int i = 1; i <= 3; ++i) conn->execute(R"(insert into "t" ("i") values (?))", {int64_t(i)});
    // Rows 2 and 3 match, so the count is 2. A statement that matches nothing, as the next one,
    // returns 0 and does not throw.
    EXPECT_EQ(2, conn->execute(R"(update "t" set "d" = 1 where "i" >= ?)", {int64_t(2)}));
    EXPECT_EQ(0, conn->execute(R"(update "t" set "d" = 1 where "i" > 10)"));
    // RETURNING sees the row after the change: 1 becomes 11, and 11 - 10 gives 1 again. The
    // statement goes through query because it gives back rows, though it writes.
    const db::Result r =
        conn->query(R"(update "t" set "i" = "i" + 10 where "i" = 1 returning "i" - 10 as "old")");
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(1, r.rows[0].toInt("old"));
}

TEST_F(DbLayer, UnitOfWorkCommitsAllOrNothing) {
    conn->unitOfWork([](db::Executor& ex) {
        ex.execute(R"(insert into "t" ("i") values (1))");
        ex.execute(R"(insert into "t" ("i") values (2))");
        EXPECT_EQ(2u, ex.query(R"(select * from "t")").rows.size());  // sees its own writes
    });
    // The insert of 3 succeeds and the next statement fails, so the rollback has to undo work that
    // had already gone through.
    EXPECT_THROW(conn->unitOfWork([](db::Executor& ex) {
        ex.execute(R"(insert into "t" ("i") values (3))");
        ex.execute(R"(insert into "nosuch" values (1))");
    }),
                 db::Error);
    // An exception that has nothing to do with the database also rolls the unit back, and it
    // reaches the caller with its own type.
    EXPECT_THROW(conn->unitOfWork([](db::Executor& ex) {
        ex.execute(R"(insert into "t" ("i") values (4))");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    // Rows 3 and 4 went with their units, which leaves 1 and 2 from the first.
    const db::Result r = conn->query(R"(select "i" from "t" order by "i")");
    ASSERT_EQ(2u, r.rows.size());
    EXPECT_EQ(2, r.rows[1].toInt("i"));
}

TEST_F(DbLayer, UnitOfWorkRetriesConflictsABoundedNumberOfTimes) {
    int runs = 0;
    conn->unitOfWork([&](db::Executor& ex) {
        // The inserted value is the number of the attempt, so the table shows afterwards which
        // attempt was committed. The body of a unit may run several times, and what it changes
        // outside the database, like runs, is not undone.
        ex.execute(R"(insert into "t" ("i") values (?))", {int64_t(++runs)});
        // The conflict is thrown by hand with Firebird's own code, so the retry can be tested
        // without a second writer. Attempts 1 and 2 fail and attempt 3 commits.
        if (runs < 3) throw db::Error("update conflicts with concurrent update", isc_update_conflict);
    });
    EXPECT_EQ(3, runs);
    const db::Result r = conn->query(R"(select "i" from "t")");
    ASSERT_EQ(1u, r.rows.size());  // the failed attempts were rolled back
    EXPECT_EQ(3, r.rows[0].toInt("i"));

    runs = 0;
    // With four attempts allowed and a deadlock in each, the body runs four times and the caller
    // gets Busy in place of the deadlock itself.
    EXPECT_THROW(conn->unitOfWork([&](db::Executor&) { ++runs, throw db::Error("deadlock", isc_deadlock); },
                                  db::WaitPolicy{.attempts = 4}),
                 db::Busy);
    EXPECT_EQ(4, runs);
    runs = 0;
    EXPECT_THROW(conn->unitOfWork([&](db::Executor&) { ++runs, throw db::Error("other", isc_io_error); }),
                 db::Error);
    EXPECT_EQ(1, runs);  // only conflicts are retried
}

// Another attachment holds row 1 of "t" in an open transaction until released or, when
// commitAfter is set, commits its change after that long.
class RowHolder {
  public:
    // Returns once the row is locked, so a test can start its own write straight after it. The
    // thread keeps a reference to the scratch database, which must outlive this object.
    RowHolder(const dbtest::ScratchDatabase& scratch, std::optional<std::chrono::milliseconds> commitAfter) {
        std::promise<void> holding;
        // The future has to be taken before the promise is moved into the thread.
        auto held = holding.get_future();
        thread_ = std::thread([&scratch, commitAfter, this, holding = std::move(holding)]() mutable {
            auto c = scratch.open();
            c->unitOfWork([&](db::Executor& ex) {
                ex.execute(R"(update "t" set "n" = 7 where "i" = 1)");
                // Signalled after the update and before the unit ends: the lock is held by then
                // and nothing is committed yet.
                holding.set_value();
                // The wait is inside the unit of work, and returning from it commits. So a
                // released holder also leaves "n" at 7.
                if (commitAfter)
                    std::this_thread::sleep_for(*commitAfter);
                else
                    release_.get_future().wait();
            });
        });
        held.wait();
    }
    // Lets the thread finish and waits for it, so the holder's commit is done when the destructor
    // returns. A promise that is already fulfilled throws, and that must not leave a destructor.
    ~RowHolder() {
        try {
            release_.set_value();
        } catch (const std::future_error&) {
        }
        thread_.join();
    }

  private:
    // Fulfilled by the destructor. With commitAfter set nothing waits for it, and the thread ends
    // by itself.
    std::promise<void> release_;
    std::thread thread_;
};

// A row held by a transaction that does not end is waited for once, within the policy, and the
// write gives up with Busy; a row whose holder commits meanwhile gives an update conflict that is
// repeated. Before, a lock time-out counted as a conflict and was waited for again and again.
TEST_F(DbLayer, HeldRowEndsTheWriteWithinItsBoundWhileAConflictIsRepeated) {
    using namespace std::chrono_literals;
    conn->execute(R"(insert into "t" ("i", "n") values (1, 0))");
    // The holder that commits does so after 300 ms, well within the 2 s a statement waits for a
    // lock; the other one outlasts them.
    const db::WaitPolicy policy{.lockTimeout = 2s, .totalWait = 4s};
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> commitAfter;
        bool written;
        int runs;
    } cases[] = {{"holder commits", 300ms, true, 2}, {"holder keeps the row", std::nullopt, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        const auto began = std::chrono::steady_clock::now();
        {
            // The inner block ends the holder before the checks below, so its commit is visible to
            // them in both cases.
            RowHolder holder(*scratch, c.commitAfter);
            try {
                conn->unitOfWork(
                    [&](db::Executor& ex) {
                        // Counted before the update, so a run that ends in the update's error is
                        // counted too.
                        ++runs;
                        ex.execute(R"(update "t" set "n" = "n" + 1 where "i" = 1)");
                    },
                    policy);
                EXPECT_TRUE(c.written);
            } catch (const db::Busy& e) {
                EXPECT_FALSE(c.written) << e.what();
                // The two kinds must stay apart: a conflict is worth repeating because the other
                // transaction has ended, while after a lock time-out the holder is still there and
                // a repeat would wait just as long.
                EXPECT_TRUE(e.isLockTimeout());
                EXPECT_FALSE(e.isUpdateConflict());
                EXPECT_NE(std::string(e.what()).find("another transaction holds a row"), std::string::npos)
                    << e.what();
                // Not a speed figure: before, the same wait repeated fifty times.
                EXPECT_LT(std::chrono::steady_clock::now() - began, 15s);
            }
        }
        EXPECT_EQ(runs, c.runs);
        // The holder commits 7 in both cases. When the write goes through, its second run reads
        // that 7 and makes it 8; when it gives up, 7 stays.
        EXPECT_EQ(conn->query(R"(select "n" from "t" where "i" = 1)").rows.at(0).toInt("n"),
                  c.written ? 8 : 7);
        conn->execute(R"(update "t" set "n" = 7 where "i" = 1)");
    }
}

// Writers of the process take turns; one that cannot get its turn within its total wait gives up
// instead of queuing behind a writer that waits for a held row.
TEST_F(DbLayer, WriterWaitingForItsTurnGivesUpWithinItsBound) {
    using namespace std::chrono_literals;
    conn->execute(R"(insert into "t" ("i", "n") values (1, 0))");
    // Keeps the row until the end of the test, so the first writer cannot get it and ends by its
    // own lock time-out of 4 s.
    RowHolder holder(*scratch, std::nullopt);
    auto first = std::async(std::launch::async, [&] {
        auto c = scratch->open();
        try {
            // Both writers name the same turn, which makes them queue for each other. This one
            // keeps the turn for as long as it waits for the row.
            c->unitOfWork([&](db::Executor& ex) { ex.execute(R"(update "t" set "n" = 1 where "i" = 1)"); },
                          db::WaitPolicy{.lockTimeout = 4s, .totalWait = 5s, .turn = "t"});
        } catch (const db::Busy& e) {
            return std::string(e.what());
        }
        return std::string("written");
    });
    std::this_thread::sleep_for(500ms);  // the first writer has its turn and waits for the row
    auto second = scratch->open();
    try {
        // A new row 2 does not collide with the held row 1, so the turn is the one thing that can
        // stop this writer.
        second->unitOfWork([&](db::Executor& ex) { ex.execute(R"(insert into "t" ("i") values (2))"); },
                           db::WaitPolicy{.totalWait = 1s, .turn = "t"});
        ADD_FAILURE() << "the second writer wrote while the first held the turn";
    } catch (const db::Busy& e) {
        EXPECT_NE(std::string(e.what()).find("other writes of this program"), std::string::npos) << e.what();
        // The second gives up about 1.5 s after the first began, and the first waits for 4 s. A
        // future that is not ready shows that the second did not simply wait until the turn came
        // free.
        EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);  // it gave up before the first
    }
    // Waits for the first writer to end. Its message names the held row and the second's names the
    // program's other writes, so a reader of the log can tell the two causes apart.
    EXPECT_NE(first.get().find("another transaction holds a row"), std::string::npos);
}

TEST_F(DbLayer, MonitorSeesEveryStatementWithItsParameters) {
    QStringList seen;
    // Called for a statement on the connection itself and for one inside a unit of work; the test
    // runs one of each.
    conn->setMonitor([&](const QString& sql, const Params& params) {
        QStringList values;
        for (const Value& v : params) values << db::describe(v);
        seen << sql + " [" + values.join(", ") + "]";
    });
    conn->execute(R"(insert into "t" ("i", "s") values (?, ?))", {int64_t(7), QStringLiteral("O'K")});
    conn->unitOfWork([](db::Executor& ex) { ex.query(R"(select * from "t" where "n" is null)"); });
    // The monitor refers to the local list while the connection lives on in the fixture, so it is
    // taken off before the list goes. The query after it must not appear in what was seen.
    conn->setMonitor(nullptr);
    conn->query(R"(select 1 from rdb$database)");
    // Values are described as SQL literals: the number stands bare, and the text is quoted with
    // its apostrophe doubled.
    EXPECT_EQ(QStringList({R"(insert into "t" ("i", "s") values (?, ?) [7, 'O''K'])",
                           R"(select * from "t" where "n" is null [])"}),
              seen);
}

TEST_F(DbLayer, NextUseAfterALostConnectionReconnects) {
    // The number of this connection's attachment, needed both to end it from outside and to
    // recognise a new one later.
    const int64_t id =
        conn->query("select current_connection as id from rdb$database").rows.at(0).toInt("ID");
    auto other = scratch->open();
    // Deleting its row from the monitoring table is Firebird's way to end an attachment, and to
    // this connection it looks like a lost server.
    other->execute("delete from mon$attachments where mon$attachment_id = ?", {id});
    try {
        // The first use after the loss fails and is not quietly repeated on a new attachment; it
        // is for the caller to decide whether to run the statement again.
        conn->query(R"(select * from "t")");
        FAIL() << "the killed attachment still answered";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
    }
    conn->execute(R"(insert into "t" ("i") values (5))");
    EXPECT_EQ(1u, conn->query(R"(select * from "t")").rows.size());
    // A different number shows that a new attachment was made and that the old one had really been
    // ended.
    EXPECT_NE(id, conn->query("select current_connection as id from rdb$database").rows.at(0).toInt("ID"));
}

TEST_F(DbLayer, OpenFailuresSayWhy) {
    db::ConnectParams p = scratch->params();
    // The message has to name the file, or the library in the second half, because that is what
    // someone setting the program up can correct.
    p.file = scratch->dir.filePath("missing.fdb");
    try {
        db::Connection::open(p);
        FAIL() << "opened a missing file";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("missing.fdb")) << e.what();
    }
    // Starts again from good parameters, so the library is the one thing wrong this time.
    p = scratch->params();
    p.library = "libnosuchclient.so";
    try {
        db::Connection::open(p);
        FAIL() << "loaded a missing library";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("libnosuchclient.so")) << e.what();
    }
}

// Every Firebird object a failing call had made is ended with it: the process's count of live
// handles comes back to where it was, whatever step threw.
TEST_F(DbLayer, CallsThatThrowPartWayLeaveNoObjectBehind) {
    const QString insertText = R"(insert into "t" ("s") values (?))";
    const QString insertMemo = R"(insert into "t" ("m") values (?))";
    conn->execute(insertText, {QStringLiteral("x")});  // prepared once: the cached statement is no leak
    conn->execute(insertMemo, {QStringLiteral("x")});
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"parameter too long for its message", [&] { conn->execute(insertText, {QString(40000, u'x')}); }},
        {"wrong number of parameters", [&] { conn->execute(insertText, {}); }},
        {"memo written, later statement fails",
         [&] {
             // The memo of 70,000 characters is stored as a blob first, and then the text of sixty
             // does not fit its column of fifty. At that point a transaction and a finished insert
             // exist, and all of it has to be ended.
             conn->unitOfWork([&](db::Executor& ex) {
                 ex.execute(insertMemo, {QString(70000, u'm')});
                 ex.execute(insertText, {QString(60, u'x')});
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, so a leak in one does not make the next one fail as well.
        const int before = db::detail::liveHandles();
        EXPECT_THROW(c.call(), db::Error);
        EXPECT_EQ(before, db::detail::liveHandles());
    }
    // The two rows are those of the preparing inserts above.
    EXPECT_EQ(2u, conn->query(R"(select * from "t")").rows.size());  // nothing of the failed writes
}

// A transaction that goes while active is rolled back at once, not left open until detach:
// its row lock is gone and its change undone while the attachment stays.
TEST_F(DbLayer, TransactionGoneWhileActiveRollsBack) {
    using namespace std::chrono_literals;
    conn->execute(R"(insert into "t" ("i", "n") values (1, 0))");
    // Works with the handles directly, because a unit of work ends its transaction by itself and
    // could not leave one active.
    const db::detail::Client& client = db::detail::loadClient({});
    // Declared outside the block so that the attachment outlives the transaction; if it ended too,
    // the detach could be what released the lock.
    db::detail::AttachmentHandle attachment = db::detail::attachDatabase(client, scratch->params());
    {
        db::detail::TransactionHandle tra = db::detail::startTransaction(
            client, attachment.get(), db::detail::TransactionOptions::writing(1s));
        db::detail::call(client, [&](Firebird::ThrowStatusWrapper* st) {
            // Length 0 means the text ends at its terminating zero. Dialect 3 makes the
            // double-quoted words names and not strings. The four null pointers stand for no
            // parameters and no result.
            attachment->execute(st, tra.get(), 0, R"(update "t" set "n" = 5 where "i" = 1)", 3, nullptr,
                                nullptr, nullptr, nullptr);
        });
    }
    EXPECT_EQ(1, conn->execute(R"(update "t" set "n" = "n" + 1 where "i" = 1)"));  // no lock to wait for
    // 0 + 1 gives 1. Had the abandoned change been committed, the sum would be 6.
    EXPECT_EQ(1, conn->query(R"(select "n" from "t" where "i" = 1)").rows.at(0).toInt("n"));
}

TEST_F(DbLayer, TableColumnsListsTheColumnsInOrder) {
    EXPECT_EQ(QStringList({"i", "d", "s", "ts", "m", "n", "c"}), conn->tableColumns("t"));
    // An unknown table gives an empty list and no error, so callers can use this to ask whether a
    // table is there.
    EXPECT_TRUE(conn->tableColumns("nosuch").isEmpty());
}

}  // namespace
