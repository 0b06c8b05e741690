// Connections on a shared pool of attachments, against a real embedded database: idle
// connections hold none, a unit of work keeps one for all of its statements, lost attachments
// do not come back, and what is kept idle stays bounded.

#include "platform/db/attachment_pool.h"
#include "platform/db/database.h"
#include "tests/integration/db/scratch_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class AttachmentPoolTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch = dbtest::makeScratchDatabase(false).release();
        scratch->open()->execute(R"(create table "t" ("i" integer))");
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override {
        observer = scratch->open();  // an attachment of its own, outside every pool
        observer->execute(R"(delete from "t")");
    }

    // Attachments to the database other than the observer's, seen from a fresh transaction
    // (the monitoring tables are a snapshot taken once per transaction).
    int64_t othersAttached() {
        int64_t n = 0;
        observer->unitOfWork([&](db::Executor& ex) {
            n = ex.query(
                      "select count(*) as n from mon$attachments "
                      "where mon$attachment_id <> current_connection and mon$system_flag = 0")
                    .rows.at(0)
                    .toInt("N");
        });
        return n;
    }
    static int64_t attachmentOf(db::Executor& ex) {
        return ex.query("select current_connection as id from rdb$database").rows.at(0).toInt("ID");
    }

    static dbtest::ScratchDatabase* scratch;
    std::unique_ptr<db::Connection> observer;
};
dbtest::ScratchDatabase* AttachmentPoolTest::scratch = nullptr;

TEST_F(AttachmentPoolTest, IdleConnectionsHoldNoAttachment) {
    auto pool = std::make_shared<db::AttachmentPool>(scratch->params(), 2);
    std::vector<std::unique_ptr<db::Connection>> pages;
    for (int i = 0; i < 30; ++i) {
        pages.push_back(db::Connection::open(pool));
        pages.back()->execute(R"(insert into "t" ("i") values (?))", {int64_t(i)});
        EXPECT_EQ(i + 1, int(pages.back()->query(R"(select "i" from "t")").rows.size()));
    }
    // One page after another: one attachment served them all.
    EXPECT_EQ(1, othersAttached());
    EXPECT_EQ(1u, pool->idleCount());
    pages.clear();
    pool.reset();
    EXPECT_EQ(0, othersAttached());  // the last holder of the pool let its attachments go
}

TEST_F(AttachmentPoolTest, AUnitOfWorkRunsOnOneAttachmentAndCallsWithinItShareIt) {
    auto pool = std::make_shared<db::AttachmentPool>(scratch->params(), 4);
    auto conn = db::Connection::open(pool);
    auto other = db::Connection::open(pool);
    conn->unitOfWork([&](db::Executor& ex) {
        const int64_t mine = attachmentOf(ex);
        ex.execute(R"(insert into "t" ("i") values (1))");
        // A statement through the connection itself, inside the unit, runs on the same
        // attachment (not on a second one that would wait for this transaction's rows).
        EXPECT_EQ(mine, attachmentOf(*conn));
        // Another connection of the pool gets another attachment and does not see the
        // uncommitted row.
        EXPECT_NE(mine, attachmentOf(*other));
        EXPECT_EQ(0u, other->query(R"(select "i" from "t")").rows.size());
        ex.execute(R"(insert into "t" ("i") values (2))");
        EXPECT_EQ(mine, attachmentOf(ex));
        EXPECT_EQ(2u, ex.query(R"(select "i" from "t")").rows.size());
    });
    EXPECT_EQ(2u, other->query(R"(select "i" from "t")").rows.size());
}

// A stopped server ends every attachment at once: after the first call that meets the loss,
// the idle ones (lost too) are not handed to the next callers.
TEST_F(AttachmentPoolTest, ALossLetsGoOfEveryAttachmentOfItsTime) {
    auto pool = std::make_shared<db::AttachmentPool>(scratch->params(), 4);
    std::vector<std::unique_ptr<db::Connection>> pages;
    for (int i = 0; i < 3; ++i) pages.push_back(db::Connection::open(pool));
    // Three attachments out at once, then all idle.
    pages[0]->unitOfWork([&](db::Executor&) {
        pages[1]->unitOfWork([&](db::Executor&) { pages[2]->query(R"(select "i" from "t")"); });
    });
    ASSERT_EQ(3u, pool->idleCount());
    observer->execute(
        "delete from mon$attachments where mon$attachment_id <> current_connection and mon$system_flag = 0");
    try {
        pages[0]->query(R"(select "i" from "t")");
        FAIL() << "a killed attachment still answered";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
    }
    EXPECT_EQ(0u, pool->idleCount());
    for (auto& page : pages) EXPECT_NO_THROW(page->execute(R"(insert into "t" ("i") values (1))"));
    EXPECT_EQ(3u, observer->query(R"(select "i" from "t")").rows.size());
}

// An attachment out on a unit of work while another caller meets a loss is not kept when it
// comes back: it belongs to the time before the loss.
TEST_F(AttachmentPoolTest, AnAttachmentOutDuringALossIsNotKept) {
    auto pool = std::make_shared<db::AttachmentPool>(scratch->params(), 4);
    auto holder = db::Connection::open(pool);
    auto meets = db::Connection::open(pool);
    int64_t held = 0;
    holder->unitOfWork([&](db::Executor& ex) {
        held = attachmentOf(ex);
        const int64_t killed = attachmentOf(*meets);  // a second attachment, idle again after
        ASSERT_NE(held, killed);
        observer->execute("delete from mon$attachments where mon$attachment_id = ?", {killed});
        EXPECT_THROW(meets->query(R"(select "i" from "t")"), db::Error);
    });
    EXPECT_EQ(0u, pool->idleCount());
    EXPECT_NE(held, attachmentOf(*holder));
}

TEST_F(AttachmentPoolTest, BusyMomentsAttachMoreButOnlyTheBoundStaysIdle) {
    constexpr int kThreads = 6;
    constexpr size_t kIdle = 2;
    auto pool = std::make_shared<db::AttachmentPool>(scratch->params(), kIdle);
    std::atomic<int> inside{0}, most{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto conn = db::Connection::open(pool);
                for (int round = 0; round < 5; ++round) {
                    conn->unitOfWork([&](db::Executor& ex) {
                        const int now = ++inside;
                        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                        }
                        ex.execute(R"(insert into "t" ("i") values (?))", {int64_t(t)});
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        --inside;
                    });
                }
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_GT(most.load(), int(kIdle));  // more were out at once than the pool keeps
    EXPECT_EQ(kThreads * 5u, observer->query(R"(select "i" from "t")").rows.size());
    EXPECT_EQ(kIdle, pool->idleCount());
    EXPECT_EQ(int64_t(kIdle), othersAttached());
}

TEST_F(AttachmentPoolTest, TheSharedPoolIsOnePerDatabaseAndEndsWithItsLastHolder) {
    auto first = db::AttachmentPool::shared(scratch->params());
    EXPECT_EQ(first, db::AttachmentPool::shared(scratch->params()));
    db::ConnectParams elsewhere = scratch->params();
    elsewhere.file = scratch->dir.filePath("other.fdb");
    EXPECT_NE(first, db::AttachmentPool::shared(elsewhere));
    {
        auto conn = db::Connection::open(first);
        conn->query(R"(select "i" from "t")");
    }
    EXPECT_EQ(1, othersAttached());
    first.reset();
    EXPECT_EQ(0, othersAttached());
}

}  // namespace
