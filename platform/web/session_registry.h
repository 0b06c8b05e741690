#pragma once
// The pages the server holds: one session per page load, found by its id from the address that
// opened it, ended when idle past the timeout. It keeps the page caps: per address and in all,
// the new pages an address may open at once, and which page gives way to a new one.

#include "form.h"
#include "session_queue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace web::detail {

using Clock = std::chrono::steady_clock;

struct Session {
    Session(std::string i, std::string a, boost::asio::thread_pool::executor_type pool,
            std::unique_ptr<Form> f, Clock::time_point now)
        : id(std::move(i)),
          address(std::move(a)),
          queue(std::make_shared<SessionQueue>(std::move(pool))),
          form(std::move(f)),
          lastSeen(now) {}
    const std::string id;
    const std::string address;  // of the browser that loaded the page
    std::shared_ptr<SessionQueue> queue;
    std::unique_ptr<Form> form;  // used only by the jobs of the queue
    std::atomic<Clock::time_point> lastSeen;
    std::atomic<bool> used{false};  // the page made a request since it was loaded
    std::atomic<bool> ended{false};
};

struct PageLimits {
    std::chrono::seconds sessionTimeout{600};
    // A page past a cap ends the least recently used page that has not signed in and is not in
    // use (of the same address, or of any for the total); when there is none, it is refused.
    std::size_t maxSessions = 128;
    std::size_t maxSessionsPerAddress = 16;
    std::chrono::seconds pageInUse{10};  // a page with a request this recent is in use
    std::size_t pageBurst = 16;          // new pages of an address at once, then one per interval
    std::chrono::milliseconds pageInterval{1000};
    std::function<Clock::time_point()> clock;  // empty: the steady clock
};

class SessionRegistry {
  public:
    explicit SessionRegistry(PageLimits limits);

    // Makes room for a new page of the address and counts it as starting; otherwise says why the
    // page is refused. Every page reserved is then kept or given up.
    std::optional<std::string> reservePage(const std::string& address);
    void giveUpPage(const std::string& address);
    // The page made for a reservation: a session of its own, unless the registry has closed
    // meanwhile (then the form ends in its queue and nothing is returned).
    std::shared_ptr<Session> keepPage(const std::string& address,
                                      boost::asio::thread_pool::executor_type pool,
                                      std::unique_ptr<Form> form);

    // The session, when it exists, has not expired and the request comes from the address that
    // opened it; it counts as used now.
    std::shared_ptr<Session> find(const std::string& id, const std::string& address);
    // Ends the sessions idle past the timeout and forgets the page allowances filled again.
    void sweep();
    // How often sweep() is worth running.
    Clock::duration sweepPeriod() const;
    // Ends every session; pages made after this are not kept.
    void close();
    std::size_t size() const;

  private:
    struct PageAllowance {
        double pages = 0;
        Clock::time_point at{};
    };
    bool takePageAllowance(const std::string& address, Clock::time_point now);                   // mutex held
    void releasePage(const std::string& address);                                                // mutex held
    bool endOneFor(const std::string& address, const std::string* only, Clock::time_point now);  // mutex held
    void endSession(const std::shared_ptr<Session>& s);                                          // mutex held
    bool expired(const Session& s, Clock::time_point now) const {
        return now - s.lastSeen.load() >= limits_.sessionTimeout;
    }

    PageLimits limits_;
    mutable std::mutex mutex_;  // guards everything below
    std::unordered_map<std::string, std::shared_ptr<Session>> sessions_;
    // Pages being made (the form factory runs outside the lock), counted against the caps.
    std::unordered_map<std::string, std::size_t> startingByAddress_;
    std::size_t starting_ = 0;
    std::unordered_map<std::string, PageAllowance> pageAllowances_;
    bool closed_ = false;
};

}  // namespace web::detail
