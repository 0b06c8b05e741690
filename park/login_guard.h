#pragma once
// Wrong user codes slow down: after a few free mistakes every further wrong code locks the page,
// the browser's address and the user, for a growing while. Tries during a lock are refused
// without comparing the code, so no worker thread waits. The books of addresses and users are
// shared by every page of the process, so new pages or other addresses do not start afresh;
// they are bounded.

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace park {

class LoginGuard {
  public:
    using Clock = std::chrono::steady_clock;

    // Mistakes of one page, one address or one user.
    struct Mistakes {
        int failures = 0;
        Clock::time_point locked_until{};
        Clock::time_point last{};
    };

    // What a wrong code came to: the seconds of the lock it starts (0 while still free), and
    // whether the user's wrong codes now come from so many addresses that the codes are being
    // guessed across the network (told once, when it begins; the tries are then not told one by
    // one).
    enum class Spread { No, Began, Ongoing };
    struct Failure {
        int wait = 0;
        Spread spread = Spread::No;
    };

    // Free wrong codes before the first lock, and the longest lock.
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::seconds kLongestLock{60};
    // How many addresses and users are remembered, and for how long after their last mistake.
    static constexpr std::size_t kAddresses = 1024;
    static constexpr std::chrono::minutes kForgetAfter{15};
    // A user's wrong codes from this many addresses are a guess spread over the network.
    static constexpr std::size_t kSpreadAddresses = 3;

    // The lock that follows the given number of consecutive wrong codes: none for the free ones,
    // then 1 s, doubling up to the longest lock.
    static std::chrono::seconds lock_after(int failures);

    // The guard every page of the process shares.
    static LoginGuard& shared();

    explicit LoginGuard(std::function<Clock::time_point()> now = &Clock::now);

    // Whole seconds (rounded up) the page, its address or the user must still wait; 0: a try is
    // taken. user names the user whose code is tried ("" for none).
    int wait_seconds(const Mistakes& page, const QString& address, const QString& user = QString());
    // Records a wrong code for the user.
    Failure failed(Mistakes& page, const QString& address, const QString& user = QString());
    // A correct code forgets the page's, the address's and the user's mistakes.
    void succeeded(Mistakes& page, const QString& address, const QString& user = QString());

    // Lets a test move the clock.
    void set_clock(std::function<Clock::time_point()> now);
    std::size_t addresses();
    // Forgets every address and user (tests start from a clean book).
    void forget_all();

  private:
    // A user's mistakes, and the addresses they came from (at most kSpreadAddresses).
    struct UserMistakes : Mistakes {
        std::set<QString> addresses;
    };

    int seconds_left(const Mistakes& m, Clock::time_point now) const;
    template <class Book>
    static void forget_old(Book& book, Clock::time_point now);

    std::mutex mutex_;
    std::function<Clock::time_point()> now_;
    std::map<QString, Mistakes> by_address_;
    std::map<QString, UserMistakes> by_user_;
};

}  // namespace park
