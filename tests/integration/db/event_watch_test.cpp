// The listener for a database's event, against a real embedded database whose documents' trigger
// posts it: notices of another connection's commit arrive, a database without the trigger is not
// listened to, and events that stop (a lost attachment, a dropped trigger) are noticed and the
// listener is made again. Waits poll with generous bounds; nothing here times itself.

#include "platform/db/event_watch.h"
#include "tests/integration/db/scratch_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using State = db::EventWatch::State;

const QString kEvent = QStringLiteral("pvlhseis_changed");
const QString kTrigger = QStringLiteral(R"(create or alter trigger "pvlhseis_changed" for "pvlhseis"
    active after insert or update or delete position 0 as begin post_event 'pvlhseis_changed'; end)");

// True once done() holds, false when it did not within a bound far above any expected wait.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

class EventWatchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { scratch = dbtest::makeScratchDatabase(false).release(); }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override {
        writer = scratch->open();
        writer->execute(kTrigger);  // as the schema makes it; a case may have dropped it
    }
    void addDocument() {
        writer->unitOfWork([](db::Executor& ex) {
            ex.execute(R"(insert into "pvlhseis" ("Aa", "Parastatiko", "Pinakida")
                          values (gen_id("gen_pvlhseis_id", 1), 94, 'ABE1234'))");
        });
    }
    static dbtest::ScratchDatabase* scratch;
    std::unique_ptr<db::Connection> writer;
};
dbtest::ScratchDatabase* EventWatchTest::scratch = nullptr;

TEST_F(EventWatchTest, AnotherConnectionsDocumentIsNoticedAtItsCommit) {
    auto watch = db::EventWatch::shared(scratch->params(), kEvent);
    ASSERT_TRUE(eventually([&] { return watch->state() == State::Listening; }));
    EXPECT_EQ(watch, db::EventWatch::shared(scratch->params(), kEvent));  // one per database
    // The engine answers the first request at once with the count it already holds (here 1, before
    // any document of this case); that answer may come just after listening began.
    std::this_thread::sleep_for(db::EventWatch::kCheckEvery);
    const uint64_t before = watch->notices();
    addDocument();
    EXPECT_TRUE(eventually([&] { return watch->notices() > before; }));
    // A notice is counted once: the event queued again waits for the next commit.
    const uint64_t after = watch->notices();
    std::this_thread::sleep_for(db::EventWatch::kCheckEvery * 2);
    EXPECT_EQ(watch->notices(), after);
    addDocument();
    EXPECT_TRUE(eventually([&] { return watch->notices() > after; }));
}

TEST_F(EventWatchTest, ADatabaseWithoutTheTriggerIsNotListenedToUntilItHasIt) {
    writer->execute(R"(drop trigger "pvlhseis_changed")");
    auto watch = db::EventWatch::shared(scratch->params(), kEvent);
    ASSERT_TRUE(eventually([&] { return watch->state() != State::Starting; }));
    EXPECT_EQ(watch->state(), State::NotListening);
    EXPECT_FALSE(watch->changes().has_value());
    // The upgrade step adds it to a running database: the watch begins to listen.
    writer->execute(kTrigger);
    ASSERT_TRUE(eventually([&] { return watch->state() == State::Listening; }));
    const uint64_t before = watch->notices();
    addDocument();
    EXPECT_TRUE(eventually([&] { return watch->notices() > before; }));
}

// Events that stop arriving look like a quiet database; the listener finds out within a check,
// readers ask the database meanwhile (no count), and it listens again once it can.
TEST_F(EventWatchTest, EventsThatStopArePutRightWhenTheListenerIsMadeAgain) {
    auto watch = db::EventWatch::shared(scratch->params(), kEvent);
    ASSERT_TRUE(eventually([&] { return watch->state() == State::Listening; }));
    const std::optional<uint64_t> listening = watch->changes();

    SCOPED_TRACE("the listener's attachment ended by another program");
    writer->execute(R"(delete from mon$attachments
                       where mon$attachment_id <> current_connection and mon$system_flag = 0)");
    ASSERT_TRUE(eventually([&] { return watch->state() == State::NotListening; }));
    ASSERT_TRUE(eventually([&] { return watch->state() == State::Listening; }));
    // A reader that saw the old count asks again: documents of the gap are found.
    EXPECT_NE(watch->changes(), listening);
    const uint64_t before = watch->notices();
    addDocument();
    EXPECT_TRUE(eventually([&] { return watch->notices() > before; }));

    SCOPED_TRACE("the trigger dropped while listening");
    writer->execute(R"(drop trigger "pvlhseis_changed")");
    ASSERT_TRUE(eventually([&] { return watch->state() == State::NotListening; }));
    EXPECT_FALSE(watch->changes().has_value());
}

TEST_F(EventWatchTest, AnUnreachableDatabaseIsNotListenedTo) {
    db::ConnectParams params = scratch->params();
    params.file = scratch->dir.filePath("missing.fdb");
    auto watch = db::EventWatch::shared(params, kEvent);
    ASSERT_TRUE(eventually([&] { return watch->state() != State::Starting; }));
    EXPECT_EQ(watch->state(), State::NotListening);
    EXPECT_FALSE(watch->changes().has_value());
}

}  // namespace
