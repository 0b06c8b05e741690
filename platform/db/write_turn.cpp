#include "platform/db/write_turn.h"

#include <map>

namespace db::detail {

WriteTurn& WriteTurn::named(const QString& name) {
    static std::mutex mutex;
    static std::map<QString, WriteTurn> turns;
    std::lock_guard lock(mutex);
    return turns[name];
}

bool WriteTurn::take(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    const auto me = queue_.emplace(queue_.end());
    const bool got = me->woken.wait_until(lock, deadline, [&] { return !taken_ && queue_.begin() == me; });
    queue_.erase(me);
    if (got) {
        taken_ = true;
        return true;
    }
    // Leaving from the front of a free turn: the one behind would otherwise wait for a wake-up
    // that never comes.
    if (!taken_ && !queue_.empty()) queue_.front().woken.notify_one();
    return false;
}

void WriteTurn::giveBack() {
    std::lock_guard lock(mutex_);
    taken_ = false;
    if (!queue_.empty()) queue_.front().woken.notify_one();
}

std::size_t WriteTurn::waiting() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace db::detail
