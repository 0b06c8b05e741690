/*
 * Counts wrong codes twice, in the Mistakes the caller keeps for its page and in a map by address,
 * and turns each count into a time the lock ends. A caller asks wait_seconds before comparing a
 * code and then reports to failed or succeeded. The mutex is not recursive, so the private helpers
 * do not take it and run with it held.
 */
#include "park/login_guard.h"

#include <algorithm>

namespace park {

// Counts of 3, 4 and 8 give 1, 2 and 32 seconds; 9 would give 64 and is cut to 60. The limit of 16
// doublings keeps the shift in range however high the count.
std::chrono::seconds LoginGuard::lock_after(int failures) {
    if (failures < kFreeFailures) return std::chrono::seconds(0);
    const int doublings = std::min(failures - kFreeFailures, 16);
    return std::min(std::chrono::seconds(int64_t(1) << doublings), kLongestLock);
}

LoginGuard& LoginGuard::shared() {
    static LoginGuard guard;
    return guard;
}

LoginGuard::LoginGuard(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

void LoginGuard::set_clock(std::function<Clock::time_point()> now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

std::size_t LoginGuard::addresses() {
    std::lock_guard lock(mutex_);
    return by_address_.size();
}

int LoginGuard::seconds_left(const Mistakes& m, Clock::time_point now) const {
    if (m.locked_until <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::seconds>(m.locked_until - now);
    return static_cast<int>(std::max<int64_t>(left.count(), 1));
}

int LoginGuard::wait_seconds(const Mistakes& page, const QString& address) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    int wait = seconds_left(page, now);
    if (!address.isEmpty()) {
        // A lookup that adds no entry, so merely asking does not fill the book.
        const auto it = by_address_.find(address);
        if (it != by_address_.end()) wait = std::max(wait, seconds_left(it->second, now));
    }
    return wait;
}

int LoginGuard::failed(Mistakes& page, const QString& address) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    const auto record = [now](Mistakes& m) {
        ++m.failures;
        m.last = now;
        m.locked_until = now + lock_after(m.failures);
    };
    record(page);
    int wait = seconds_left(page, now);
    if (!address.isEmpty()) {
        // Runs before the entry is fetched: it makes room and could otherwise erase the entry m
        // refers to.
        forget_old(now);
        Mistakes& m = by_address_[address];
        record(m);
        wait = std::max(wait, seconds_left(m, now));
    }
    return wait;
}

void LoginGuard::succeeded(Mistakes& page, const QString& address) {
    std::lock_guard lock(mutex_);
    page = Mistakes{};
    if (!address.isEmpty()) by_address_.erase(address);
}

void LoginGuard::forget_old(Clock::time_point now) {
    std::erase_if(by_address_, [now](const auto& entry) {
        return entry.second.locked_until <= now && now - entry.second.last > kForgetAfter;
    });
    // Still full: the address that erred longest ago makes room.
    while (by_address_.size() >= kAddresses) {
        const auto oldest =
            std::min_element(by_address_.begin(), by_address_.end(),
                             [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        by_address_.erase(oldest);
    }
}

}  // namespace park
