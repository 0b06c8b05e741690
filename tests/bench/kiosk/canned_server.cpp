/*
 * Answers HTTP requests with ready-made bodies in a forked child process. The child listens on a
 * free loopback port, reports it through the pipe and then runs coroutines on one io_context: one
 * accepts connections and starts another for each, which answers requests in turn until the
 * connection ends. The threads share the bodies, which are only read. SIGTERM stops the
 * io_context, and the child then leaves.
 */
#include "tests/bench/kiosk/canned_server.h"

// Asio's inlined code trips gcc 12's null-dereference analysis; the headers are not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

asio::awaitable<void> serve(tcp::socket s, const CannedBodies& bodies) {
    // Lives as long as the connection: a read may take in bytes of the next request, which the
    // next pass needs.
    beast::flat_buffer buffer;
    try {
        for (;;) {
            http::request<http::string_body> req;
            co_await http::async_read(s, buffer, req, asio::use_awaitable);
            http::response<http::string_body> res{http::status::ok, req.version()};
            const auto target = req.target();
            if (target == "/$/start") {
                res.set(http::field::content_type, "text/html; charset=utf-8");
                res.body() = bodies.page;
            } else {
                res.set(http::field::content_type, "application/json");
                res.body() = target == "/$/form" ? bodies.form : bodies.event;
            }
            res.keep_alive(req.keep_alive());
            res.prepare_payload();
            co_await http::async_write(s, res, asio::use_awaitable);
        }
    } catch (...) {
        // the client closed its connection
    }
}

asio::awaitable<void> accept(tcp::acceptor& acceptor, const CannedBodies& bodies) {
    for (;;) {
        // Each connection gets a strand of its own, so its steps never run on two threads at once.
        tcp::socket s =
            co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), asio::use_awaitable);
        asio::co_spawn(s.get_executor(), serve(std::move(s), bodies), asio::detached);
    }
}

[[noreturn]] void runChild(int portPipe, const CannedBodies& bodies, int ioThreads) {
    asio::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // The acceptor already listens, so a client that connects before accept() runs waits in the
    // queue.
    writePort(portPipe, acceptor.local_endpoint().port());
    asio::signal_set stop(ioc, SIGTERM);
    stop.async_wait([&](auto, int) { ioc.stop(); });
    asio::co_spawn(ioc, accept(acceptor, bodies), asio::detached);
    std::vector<std::thread> threads;
    // Counts from 1 because this thread runs the context too: 2 I/O threads mean one started here.
    for (int i = 1; i < ioThreads; ++i) threads.emplace_back([&] { ioc.run(); });
    ioc.run();
    for (auto& t : threads) t.join();
    std::_Exit(0);
}

}  // namespace

ServerProcess startCannedServer(const CannedBodies& bodies, int ioThreads, const std::vector<int>& cpus) {
    return forkServer([&](int portFd) { runChild(portFd, bodies, ioThreads); }, cpus);
}

}  // namespace bench
