/*
 * Runs a session's jobs one by one: submit claims busy_ or queues the job, and next, called after
 * each job, passes the claim to the oldest waiting one or drops it.
 */
#include "session_queue.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/post.hpp>
#pragma GCC diagnostic pop

namespace web::detail {

void SessionQueue::submit(Job job, bool mayRunHere, const std::function<bool()>* atOnce) {
    {
        std::lock_guard lock(mutex_);
        if (busy_) {
            waiting_.push_back(std::move(job));
            return;
        }
        busy_ = true;
    }
    if (!mayRunHere && !askedAtOnce(atOnce)) return runOnPool(std::move(job));
    // Runs outside the lock, so a submit made meanwhile, even by this job, queues instead of
    // deadlocking.
    job(true);
    next();
}

// A form that cannot tell is asked nothing more: its job takes the pool, as any other would.
bool SessionQueue::askedAtOnce(const std::function<bool()>* atOnce) {
    if (!atOnce || !*atOnce) return false;
    try {
        return (*atOnce)();
    } catch (...) {
        return false;
    }
}

void SessionQueue::runOnPool(Job job) {
    // self keeps the queue alive until next() returns, even if the job drops the last other
    // reference.
    boost::asio::post(pool_, [self = shared_from_this(), job = std::move(job)] {
        job(false);
        self->next();
    });
}

void SessionQueue::next() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            // Cleared under the lock that saw waiting_ empty; otherwise a job queued in between
            // would never be started.
            busy_ = false;
            return;
        }
        job = std::move(waiting_.front());
        waiting_.pop_front();
    }
    runOnPool(std::move(job));
}

}  // namespace web::detail
