// Writers of one turn go in order of arrival, and one that gives up leaves the queue.

#include "platform/db/write_turn.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using db::detail::WriteTurn;

TEST(WriteTurn, WritersGoInOrderOfArrivalAndOneGivingUpLeavesTheQueue) {
    WriteTurn& turn = WriteTurn::named("order test");
    ASSERT_TRUE(turn.take(WriteTurn::Clock::now() + 1s));  // held while the others arrive

    std::mutex mutex;
    std::vector<std::string> order;
    const auto writer = [&](std::string name, std::chrono::milliseconds patience) {
        if (!turn.take(WriteTurn::Clock::now() + patience)) return false;
        {
            std::lock_guard lock(mutex);
            order.push_back(name);
        }
        std::this_thread::sleep_for(5ms);
        turn.giveBack();
        return true;
    };
    std::vector<std::future<bool>> writers;
    const std::vector<std::pair<std::string, std::chrono::milliseconds>> arrivals{
        {"first", 10s}, {"impatient", 100ms}, {"second", 10s}, {"third", 10s}, {"fourth", 10s}};
    // Writers that have arrived: those waiting, and the impatient one once it has left.
    const auto arrived = [&] {
        const bool left = writers.size() > 1 && writers[1].wait_for(0s) == std::future_status::ready;
        return turn.waiting() + (left ? 1 : 0);
    };
    for (const auto& [name, patience] : arrivals) {
        writers.push_back(std::async(std::launch::async, writer, name, patience));
        while (arrived() < writers.size()) std::this_thread::sleep_for(1ms);  // queued before the next
    }
    EXPECT_FALSE(writers[1].get());  // gave up while the turn was still held
    turn.giveBack();
    for (size_t i = 0; i < writers.size(); ++i)
        if (i != 1) {
            EXPECT_TRUE(writers[i].get()) << arrivals[i].first;
        }
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third", "fourth"}), order);
}

}  // namespace
