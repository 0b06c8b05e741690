#pragma once
// One listener per database for a Firebird event that a trigger posts at commit: a thread with an
// attachment of its own queues the event, counts each notice and queues it again, as the engine's
// events are one-shot. Whoever needs to know that something changed compares a count with the one
// it saw last, and asks the database nothing while they are equal.
//
// While the watch does not listen (starting, no active trigger posts the event, the events cannot
// be queued, the attachment was lost) changes() has no value and the caller asks the database
// itself as it would without a watch. Commits made by this process move the count at once, so
// its own writes never wait for the engine's notice.

#include "platform/db/database.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace db {

class EventWatch {
  public:
    enum class State { Starting, Listening, NotListening };

    // How often a listening watch makes sure its attachment answers and the trigger is still
    // there, and how soon a watch that does not listen tries again.
    static constexpr std::chrono::milliseconds kCheckEvery{1000};

    // The watch of this event on this database that the process shares (keyed as the attachment
    // pool is), made on first use; it lasts while a caller holds it.
    static std::shared_ptr<EventWatch> shared(const ConnectParams& params, const QString& event);

    EventWatch(const ConnectParams& params, const QString& event);  // starts the listener
    ~EventWatch();                                                  // stops it; waits for it
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    // The count of changes while listening: notices of the event, the times the listener began
    // to listen, and this process's commits. Nothing while not listening.
    std::optional<uint64_t> changes() const;
    State state() const;
    // Notices of the event delivered by the engine so far (whatever the state).
    uint64_t notices() const;

    // A commit of this process: every watch's count moves. Called by the connections.
    static void committed();

  private:
    void run();
    bool listenOnce();  // one attachment's life; false when the watch is to end
    void notListening(const QString& why);

    struct Listener;
    ConnectParams params_;
    QString event_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<State> state_{State::Starting};
    std::atomic<uint64_t> notices_{0};
    std::atomic<uint64_t> starts_{0};
    QString lastWhy_;     // the reason last logged, so a lasting fault is logged once
    std::thread thread_;  // last: starts once the members it uses exist
};

}  // namespace db
