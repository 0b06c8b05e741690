#include "platform/print/print_line.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace print {

namespace {

struct NotStarted {};

enum State { Queued, Running, GivenUp };

struct Job {
    std::function<void(Deadline)> work;
    Deadline deadline;
    std::promise<void> done;
    std::promise<void> started;
    std::atomic<int> state{Queued};
    // The caller's ends, taken before the line can see the job.
    std::future<void> doneFuture, startedFuture;
};

// One target's jobs and the thread that runs them. Lines live as long as the process and their
// threads are never joined: a job stuck in a printer driver must not keep the program from ending.
class Line {
  public:
    Line() {
        std::thread([this] { run(); }).detach();
    }

    std::shared_ptr<Job> add(std::function<void(Deadline)> work, Deadline deadline) {
        auto job = std::make_shared<Job>();
        job->work = std::move(work);
        job->deadline = deadline;
        job->doneFuture = job->done.get_future();
        job->startedFuture = job->started.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(job);
        }
        wake_.notify_one();
        return job;
    }

  private:
    void run() {
        // A device whose reader went away answers a write with SIGPIPE; here it is only an error.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            int queued = Queued;
            if (std::chrono::steady_clock::now() >= job->deadline ||
                !job->state.compare_exchange_strong(queued, Running)) {
                // Its caller has stopped waiting: printing it late would surprise everyone.
                job->done.set_exception(std::make_exception_ptr(NotStarted{}));
                continue;
            }
            job->started.set_value();
            try {
                job->work(job->deadline);
                job->done.set_value();
            } catch (...) {
                job->done.set_exception(std::current_exception());
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
};

Line& lineOf(const QString& target) {
    static std::mutex mutex;
    static auto* lines = new std::map<QString, std::unique_ptr<Line>>();  // never destroyed, as above
    std::lock_guard lock(mutex);
    auto& line = (*lines)[target];
    if (!line) line = std::make_unique<Line>();
    return *line;
}

}  // namespace

void runInLine(const QString& target, const std::function<void(Deadline)>& work, Deadline deadline,
               std::chrono::milliseconds startWithin) {
    const std::shared_ptr<Job> job = lineOf(target).add(work, deadline);
    std::future<void> done = std::move(job->doneFuture);
    std::future<void> started = std::move(job->startedFuture);
    // Behind a job that does not finish, this caller gives its thread back early.
    if (started.wait_until(std::min(deadline, std::chrono::steady_clock::now() + startWithin)) !=
        std::future_status::ready) {
        int queued = Queued;
        if (job->state.compare_exchange_strong(queued, GivenUp))
            throw std::runtime_error("Printing on " + target.toStdString() +
                                     " did not start in time: an earlier printout still holds the printer");
    }
    // A moment past the deadline, so that a job's own time-out comes back with its own reason.
    if (done.wait_until(deadline + std::chrono::milliseconds(500)) != std::future_status::ready)
        throw std::runtime_error("Printing on " + target.toStdString() + " did not finish in time");
    try {
        done.get();
    } catch (const NotStarted&) {
        throw std::runtime_error("Printing on " + target.toStdString() +
                                 " did not start in time: earlier printouts held the printer");
    }
}

}  // namespace print
