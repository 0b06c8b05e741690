/*
 * Counts wrong codes per page, per address and per user, and turns each count into a lock that
 * ends at a set moment. wait_seconds only reads these records and reports the longest lock still
 * running, failed adds a mistake to them, and succeeded clears them. One mutex covers both books
 * and the clock, while the page's record belongs to the caller and is passed in by reference.
 */
#include "park/login_guard.h"

#include <algorithm>

namespace park {

std::chrono::seconds LoginGuard::lock_after(int failures) {
    if (failures < kFreeFailures) return std::chrono::seconds(0);
    // The 5th failure gives 1 << 2 = 4 s, and the 9th gives 64 s, cut to 60 s. Capping the
    // exponent at 16 keeps the shift in range however high the count climbs.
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
    // Rounding up means 200 ms left is reported as 1, so 0 is returned only once the lock has
    // ended.
    const auto left = std::chrono::ceil<std::chrono::seconds>(m.locked_until - now);
    return static_cast<int>(std::max<int64_t>(left.count(), 1));
}

void LoginGuard::forget_all() {
    std::lock_guard lock(mutex_);
    by_address_.clear();
    by_user_.clear();
}

int LoginGuard::wait_seconds(const Mistakes& page, const QString& address, const QString& user) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    int wait = seconds_left(page, now);
    if (!address.isEmpty()) {
        const auto it = by_address_.find(address);
        if (it != by_address_.end()) wait = std::max(wait, seconds_left(it->second, now));
    }
    if (!user.isEmpty()) {
        const auto it = by_user_.find(user);
        if (it != by_user_.end()) wait = std::max(wait, seconds_left(it->second, now));
    }
    return wait;
}

LoginGuard::Failure LoginGuard::failed(Mistakes& page, const QString& address, const QString& user) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    const auto record = [now](Mistakes& m) {
        ++m.failures;
        m.last = now;
        m.locked_until = now + lock_after(m.failures);
    };
    record(page);
    Failure failure{seconds_left(page, now), Spread::No};
    if (!address.isEmpty()) {
        // Room is made before the insertion, so the book stays within kAddresses entries and the
        // entry taken next cannot be the one erased.
        forget_old(by_address_, now);
        Mistakes& m = by_address_[address];
        record(m);
        failure.wait = std::max(failure.wait, seconds_left(m, now));
    }
    // The user's lock counts wrong codes from every address, so guessing from many addresses
    // is held to the pace one address gets.
    if (!user.isEmpty()) {
        forget_old(by_user_, now);
        UserMistakes& m = by_user_[user];
        record(m);
        failure.wait = std::max(failure.wait, seconds_left(m, now));
        // Read before the insertion to tell Began from Ongoing: with two addresses stored, a third
        // new one yields Began, and the next failure finds three and yields Ongoing. From then on
        // the set stops growing.
        const bool spread = m.addresses.size() >= kSpreadAddresses;
        if (!spread && !address.isEmpty()) m.addresses.insert(address);
        if (spread)
            failure.spread = Spread::Ongoing;
        else if (m.addresses.size() >= kSpreadAddresses)
            failure.spread = Spread::Began;
    }
    return failure;
}

void LoginGuard::succeeded(Mistakes& page, const QString& address, const QString& user) {
    std::lock_guard lock(mutex_);
    page = Mistakes{};
    if (!address.isEmpty()) by_address_.erase(address);
    if (!user.isEmpty()) by_user_.erase(user);
}

// Runs with mutex_ already held by failed. An entry whose lock still runs survives this first
// pass, whatever its age.
template <class Book>
void LoginGuard::forget_old(Book& book, Clock::time_point now) {
    std::erase_if(book, [now](const auto& entry) {
        return entry.second.locked_until <= now && now - entry.second.last > kForgetAfter;
    });
    // Still full: the one that erred longest ago makes room.
    while (book.size() >= kAddresses) {
        const auto oldest = std::min_element(book.begin(), book.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
        book.erase(oldest);
    }
}

}  // namespace park
