#pragma once
// Wrong user codes slow down: after a few free mistakes every further wrong code locks the page,
// and the browser's address, for a growing while. Tries during a lock are refused without
// comparing the code, so no worker thread waits. The address book is shared by every page of
// the process, so new pages from one address do not start afresh; it is bounded.

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace park {

class LoginGuard {
  public:
    using Clock = std::chrono::steady_clock;

    // Mistakes of one page or one address.
    struct Mistakes {
        int failures = 0;
        Clock::time_point locked_until{};
        Clock::time_point last{};
    };

    // Free wrong codes before the first lock, and the longest lock.
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::seconds kLongestLock{60};
    // How many addresses are remembered, and for how long after their last mistake.
    static constexpr std::size_t kAddresses = 1024;
    static constexpr std::chrono::minutes kForgetAfter{15};

    // The lock that follows the given number of consecutive wrong codes: none for the free ones,
    // then 1 s, doubling up to the longest lock.
    static std::chrono::seconds lock_after(int failures);

    // The guard every page of the process shares.
    static LoginGuard& shared();

    explicit LoginGuard(std::function<Clock::time_point()> now = &Clock::now);

    // Whole seconds (rounded up) the page or its address must still wait; 0: a try is taken.
    int wait_seconds(const Mistakes& page, const QString& address);
    // Records a wrong code; returns the seconds of the lock it starts (0 while still free).
    int failed(Mistakes& page, const QString& address);
    // A correct code forgets the page's and the address's mistakes.
    void succeeded(Mistakes& page, const QString& address);

    // Lets a test move the clock.
    void set_clock(std::function<Clock::time_point()> now);
    std::size_t addresses();

  private:
    int seconds_left(const Mistakes& m, Clock::time_point now) const;
    void forget_old(Clock::time_point now);

    std::mutex mutex_;
    std::function<Clock::time_point()> now_;
    std::map<QString, Mistakes> by_address_;
};

}  // namespace park
