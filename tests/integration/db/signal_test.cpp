// The program ends on SIGTERM by itself, closing its sessions one by one. The client library
// must not shut every attachment under them on the same signal.

#include "platform/db/database.h"
#include "tests/integration/db/scratch_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

std::atomic<bool> terminate_seen{false};

TEST(ClientSignals, SigtermIsLeftToTheProgram) {
    struct sigaction action = {};
    action.sa_handler = [](int) { terminate_seen = true; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);

    auto scratch = dbtest::makeScratchDatabase(false);
    auto connection = scratch->open();
    ASSERT_EQ(1u, connection->query(R"(select 1 from rdb$database)").rows.size());

    ::raise(SIGTERM);
    // The library would act on a thread of its own: give it ample time before looking.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(terminate_seen);
    EXPECT_NO_THROW(connection->query(R"(select 1 from rdb$database)"));
    auto second = scratch->open();
    EXPECT_EQ(1u, second->query(R"(select 1 from rdb$database)").rows.size());
}

}  // namespace
