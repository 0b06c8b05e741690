#pragma once
// Turns that writers of this process take one at a time, first come first served: a writer
// waiting longer than others for a hot row's turn would otherwise give up while newcomers go on.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

namespace db::detail {

class WriteTurn {
  public:
    using Clock = std::chrono::steady_clock;

    // The process-wide turn of this name, made on first use and kept while the process lives.
    static WriteTurn& named(const QString& name);

    // Waits behind every writer that came earlier; false when the deadline passed first (the
    // writer then leaves the queue and the next one is not held up).
    bool take(Clock::time_point deadline);
    void giveBack();
    // How many writers wait for it now.
    std::size_t waiting();

  private:
    struct Waiter {
        std::condition_variable woken;
    };
    std::mutex mutex_;
    std::list<Waiter> queue_;  // in order of arrival; the front is next
    bool taken_ = false;
};

// Holds a turn for as long as it lives.
class TurnHeld {
  public:
    explicit TurnHeld(WriteTurn* turn) : turn_(turn) {}
    ~TurnHeld() {
        if (turn_) turn_->giveBack();
    }
    TurnHeld(const TurnHeld&) = delete;
    TurnHeld& operator=(const TurnHeld&) = delete;

  private:
    WriteTurn* turn_;
};

}  // namespace db::detail
