#pragma once
// One session's requests, one at a time and in the order they came: a request that finds the
// session free may run at once on the thread that read it, the others wait their turn on the pool.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Asio's type-erased executors run through pointers that gcc cannot prove non-null once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/thread_pool.hpp>
#pragma GCC diagnostic pop

namespace web::detail {

class SessionQueue : public std::enable_shared_from_this<SessionQueue> {
  public:
    // here: the job runs on the thread that submitted it, not on the pool. A job must not throw.
    using Job = std::function<void(bool here)>;

    explicit SessionQueue(boost::asio::thread_pool::executor_type pool) : pool_(std::move(pool)) {}

    // With mayRunHere, a job that finds the session free runs before submit returns; otherwise
    // it runs on the pool after every job submitted before it. Without mayRunHere, atOnce is
    // asked once the job has the session's turn: true lets it run here all the same.
    void submit(Job job, bool mayRunHere, const std::function<bool()>* atOnce = nullptr);

  private:
    void runOnPool(Job job);
    static bool askedAtOnce(const std::function<bool()>* atOnce);
    void next();  // after a job: the oldest waiting one goes to the pool, or the session is free

    boost::asio::thread_pool::executor_type pool_;
    std::mutex mutex_;
    bool busy_ = false;  // a job runs or is on its way to the pool
    std::deque<Job> waiting_;
};

}  // namespace web::detail
