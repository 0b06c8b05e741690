#pragma once
// What the server's parts share: its options, the page registry, the router, the I/O context
// with its listener and threads, the worker pool and the table of open connections with their
// caps. Only the server's own files include it.

#include "router.h"
#include "server.h"
#include "session_registry.h"

// Boost quietened as in session_queue.h: gcc warns from inside these system headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#pragma GCC diagnostic pop

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace web::detail {

class Connection;

PageLimits pageLimits(const ServerOptions& options);

struct ServerCore {
    ServerCore(ServerOptions o, std::map<std::string, FormFactory> pages)
        : options(std::move(o)),
          sessions(pageLimits(options)),
          router(options, std::move(pages), sessions),
          acceptor(boost::asio::make_strand(ioc)) {}

    ServerOptions options;
    SessionRegistry sessions;
    Router router;
    // Declared before the I/O context: connections still queued there unregister themselves
    // when it is destroyed.
    mutable std::mutex mutex;  // guards the connection tables below
    std::map<Connection*, std::weak_ptr<Connection>> connections;
    std::unordered_map<std::string, std::size_t> connectionsByAddress;
    std::size_t connectionsClosing = 0;  // made to give way, not yet gone
    boost::asio::io_context ioc;
    std::optional<boost::asio::ssl::context> tlsContext;  // set by start() when the options ask for HTTPS
    std::optional<boost::asio::thread_pool> workers;
    boost::asio::ip::tcp::acceptor acceptor;
    std::optional<boost::asio::steady_timer> sweepTimer;
    // Sweeps the connections' deadlines, on the listener's strand.
    std::optional<boost::asio::steady_timer> deadlineTimer;
    std::optional<boost::asio::steady_timer> acceptPause;  // after a failed accept, on the listener's strand
    bool acceptFailing = false;                            // the last accept failed (logged once per run)
    std::vector<std::thread> ioThreads;
    std::atomic<bool> running{false};
    bool started = false;
    uint16_t boundPort = 0;
    // I/O threads running a page's request themselves. One I/O thread always stays out of form
    // code that may wait (on a database, a printer), so pages stuck in their handlers cannot stop
    // the accept loop, static files or the connections of other pages.
    int ioThreadCount = 1;
    std::atomic<int> formsOnIoThreads{0};

    // capped: only while another I/O thread stays free; work that cannot get stuck (a form's
    // answer at once) is let in past that.
    bool enterFormOnIoThread(bool capped = true) {
        if ((formsOnIoThreads.fetch_add(1) < ioThreadCount - 1 || !capped) && running) return true;
        leaveFormOnIoThread();
        return false;
    }
    // Only stop() waits for the count to reach nothing, and only once running is false: while the
    // server runs, the last one out touches no lock. (stop() clears running before it looks at
    // the count, so a request that leaves after that look sees running false and wakes it.)
    void leaveFormOnIoThread() {
        if (formsOnIoThreads.fetch_sub(1) != 1 || running) return;
        std::lock_guard lock(formsMutex);
        formsDone.notify_all();
    }
    // stop() waits on this until no I/O thread runs a page's request.
    std::mutex formsMutex;
    std::condition_variable formsDone;

    // The accept loop and the connection caps (connection.cpp).
    void accept();
    bool admitConnection(boost::asio::ip::tcp::socket& socket, std::string& address);
    void sweepDeadlines();
    // Runs work every period on the timer's strand (the listener's) while the server runs.
    void repeat(boost::asio::steady_timer& timer, Clock::duration period, std::function<void()> work);
};

}  // namespace web::detail
