// Loopback load on the web server: N sessions, each sending its timer event every second and,
// every fifth second, a burst of seven key events as typing a plate does. Prints p50/p99
// latency for growing N and the largest N whose p99 stays under 50 ms; the same load against a
// bare Beast echo server with the same number of I/O threads is the anchor.
// Usage: web_load [seconds per step (default 6)] [largest N (default 800)]

#include "platform/web/server.h"

#include <QDateTime>

// Asio's type-erased executors run through pointers that gcc cannot prove non-null once inlined,
// and its reference counts use fences that ThreadSanitizer does not model (see
// tests/sanitizers/tsan.supp); gcc reports both from inside these system headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using asio::awaitable;
using asio::use_awaitable;

namespace {

constexpr int kIoThreads = 2;

// Passed to web::Server as its form factory. The control names are a contract with session(),
// whose JSON names "tick" and "plate". The handlers keep a reference to the form itself, which
// stays at its heap address when the unique_ptr is returned.
std::unique_ptr<web::Form> benchForm() {
    auto form = std::make_unique<web::Form>("Load");
    web::Form& f = *form;
    f.add(web::Kind::Region, "main", "", QRect(0, 0, 800, 600));
    f.add(web::Kind::Label, "clock", "main", QRect(10, 10, 300, 40));
    f.add(web::Kind::Label, "duration", "main", QRect(10, 60, 300, 40));
    f.add(web::Kind::Edit, "plate", "main", QRect(10, 110, 240, 60)).setUpperCase(true);
    f.add(web::Kind::Timer, "tick", "", QRect()).setInterval(1000);
    f.on("tick", web::EventKind::Timer, [&f](const web::Event&) {
        f.control("clock").setText(QDateTime::currentDateTime().toString("dd/MM/yyyy HH:mm:ss"));
    });
    f.on("plate", web::EventKind::KeyDown, [&f](const web::Event&) {
        auto& p = f.control("plate");
        p.setText(p.text().left(7));
        f.control("duration").setText("00:00:00");
    });
    return form;
}

// The anchor: Beast answering each POST with its own body on the I/O threads, no forms.
class EchoServer {
  public:
    // Port 0 lets the system choose, and port() reads the choice back. accept() is spawned before
    // the threads start, because run() returns at once on a context that has no work.
    EchoServer() : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        asio::co_spawn(ioc_, accept(), asio::detached);
        for (int i = 0; i < kIoThreads; ++i) threads_.emplace_back([this] { ioc_.run(); });
    }
    // stop() makes run() return even though the accept loop and open connections are still
    // pending. The joins must come before the members go, since the threads use ioc_ and a
    // joinable std::thread may not be destroyed.
    ~EchoServer() {
        ioc_.stop();
        for (auto& t : threads_) t.join();
    }
    uint16_t port() const { return acceptor_.local_endpoint().port(); }

  private:
    awaitable<void> accept() {
        for (;;) {
            // Each connection gets a strand of its own, and serve() is spawned on it, so the two
            // I/O threads never run the same connection at once.
            tcp::socket s = co_await acceptor_.async_accept(asio::make_strand(ioc_), use_awaitable);
            asio::co_spawn(s.get_executor(), serve(std::move(s)), asio::detached);
        }
    }
    static awaitable<void> serve(tcp::socket s) {
        beast::flat_buffer buffer;
        // The loop has no exit of its own: a closed connection makes the read or write throw,
        // which ends the coroutine and destroys its socket.
        try {
            for (;;) {
                http::request<http::string_body> req;
                co_await http::async_read(s, buffer, req, use_awaitable);
                http::response<http::string_body> res{http::status::ok, req.version()};
                res.set(http::field::content_type, "application/json");
                res.body() = req.body();
                res.keep_alive(req.keep_alive());
                res.prepare_payload();
                co_await http::async_write(s, res, use_awaitable);
            }
        } catch (...) {
        }
    }
    asio::io_context ioc_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

// Shared by all sessions of one run. Latencies are appended under the mutex and errors are atomic,
// so the sessions need no further agreement on who writes when.
struct Step {
    std::vector<double> latenciesMs;
    std::atomic<int> errors{0};
    std::mutex mutex;
};

// The arguments are references and the coroutine suspends, so co_await it in the same expression
// that makes them: temporaries such as the target live only until that expression ends. The buffer
// must stay with its socket, as it may hold bytes read beyond the current response.
awaitable<std::string> exchange(tcp::socket& s, beast::flat_buffer& buffer, http::verb verb,
                                const std::string& target, const std::string& body, int& status) {
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    req.prepare_payload();
    co_await http::async_write(s, req, use_awaitable);
    http::response<http::string_body> res;
    co_await http::async_read(s, buffer, res, use_awaitable);
    status = res.result_int();
    co_return res.body();
}

// One client on one connection. step belongs to run() and has to outlive this coroutine. An
// exception anywhere counts as a single error and ends the session, so its remaining ticks are not
// sent.
awaitable<void> session(uint16_t port, bool echo, Clock::time_point start, Clock::duration offset,
                        Clock::time_point end, Step& step) {
    auto ex = co_await asio::this_coro::executor;
    tcp::socket s(ex);
    beast::flat_buffer buffer;
    asio::steady_timer timer(ex);
    try {
        co_await s.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), use_awaitable);
        int status = 0;
        std::string id = "echo";
        if (!echo) {
            std::string page = co_await exchange(s, buffer, http::verb::get, "/$/start", "", status);
            auto at = page.find("data-session=\"");
            if (status != 200 || at == std::string::npos) throw std::runtime_error("no session");
            // 14 is the length of data-session=" and the id is taken as the 32 characters after
            // it.
            id = page.substr(at + 14, 32);
        }
        const std::string target = echo ? "/echo" : "/$/event";
        const std::string tick = R"({"session":")" + id +
                                 R"(","control":"tick","event":"timer","async":true,)"
                                 R"("params":{},"fields":{"plate":"ABE1234"}})";
        std::string plate;
        // Sends one event and records its latency. A reply other than 200 counts as an error and
        // still adds its latency; an exchange that throws adds none. The lambda is a coroutine
        // that reaches its captures through the lambda object, so it must stay a named local of
        // session().
        auto send = [&](const std::string& body) -> awaitable<void> {
            auto t0 = Clock::now();
            int st = 0;
            co_await exchange(s, buffer, http::verb::post, target, body, st);
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (st != 200) ++step.errors;
            // Taken after the last co_await, so the lock is never held while the coroutine is
            // suspended.
            std::lock_guard lock(step.mutex);
            step.latenciesMs.push_back(ms);
        };
        auto next = start + offset;
        // The due times come from start and offset, not from the last reply, so a slow answer does
        // not shift the later ticks; a time already past fires at once. With 6 seconds and an
        // offset of 250 ms, ticks are due at 0.25 to 5.25 s, six in all.
        for (int second = 0; next < end; ++second, next += std::chrono::seconds(1)) {
            timer.expires_at(next);
            co_await timer.async_wait(use_awaitable);
            co_await send(tick);
            // Bursts fall in seconds 2, 7, 12 and so on. In the default 6 seconds each session has
            // one burst, so it sends 6 ticks + 7 keys = 13 requests.
            if (second % 5 == 2) {
                for (const char* key : {"A", "B", "E", "1", "2", "3", "4"}) {
                    plate += key;
                    // Each key waits for the reply to the one before, and the field carries the
                    // whole text so far: A, AB, ABE up to ABE1234.
                    co_await send(R"({"session":")" + id +
                                  R"(","control":"plate","event":"keydown","params":)"
                                  R"({"which":65},"fields":{"plate":")" +
                                  plate + R"("}})");
                }
                plate.clear();
            }
        }
    } catch (const std::exception&) {
        ++step.errors;
    }
}

struct Figures {
    double p50 = 0, p99 = 0;
    std::size_t requests = 0;
    int errors = 0;
};

// Runs one step to its end on the calling thread. The fixed seed gives the web server and the echo
// server the same offsets for the same number of sessions, so their figures compare like with
// like.
Figures run(uint16_t port, bool echo, int sessions, int seconds) {
    asio::io_context ioc;
    Step step;
    std::mt19937 rng(42);
    // The half second is for connecting and fetching the start pages before the first ticks are
    // due.
    auto start = Clock::now() + std::chrono::milliseconds(500);
    auto end = start + std::chrono::seconds(seconds);
    std::uniform_int_distribution<int> spread(0, 999);  // sessions tick at their own moments
    for (int i = 0; i < sessions; ++i) {
        asio::co_spawn(ioc, session(port, echo, start, std::chrono::milliseconds(spread(rng)), end, step),
                       asio::detached);
    }
    // Returns when the last session has ended, as no work is left then. After that nobody else
    // touches step, so it is read without the lock.
    ioc.run();
    Figures f;
    auto& v = step.latenciesMs;
    f.requests = v.size();
    f.errors = step.errors;
    if (!v.empty()) {
        std::sort(v.begin(), v.end());
        f.p50 = v[v.size() / 2];
        // For 325 latencies, p50 is index 162 and p99 is index 325 * 99 / 100 = 321.
        f.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 6;
    int largest = argc > 2 ? std::atoi(argv[2]) : 800;
    web::ServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.ioThreads = kIoThreads;
    web::Server server(options, benchForm);
    server.start();
    EchoServer echo;
    std::printf("%d s per step, %d I/O threads each, client on 1 thread, all on this machine (%u cores)\n",
                seconds, kIoThreads, std::thread::hardware_concurrency());
    std::printf("%6s | %10s %10s %8s %6s | %10s %10s %8s | %s\n", "N", "web p50", "web p99", "requests",
                "errors", "echo p50", "echo p99", "requests", "p99 ratio");
    int best = 0, bestEcho = 0;
    // N doubles: 25, 50, 100 up to 800 by default. A largest below 25 runs no step at all.
    for (int n = 25; n <= largest; n *= 2) {
        Figures w = run(server.port(), false, n, seconds);
        Figures e = run(echo.port(), true, n, seconds);
        std::printf("%6d | %8.2fms %8.2fms %8zu %6d | %8.2fms %8.2fms %8zu | %.1f\n", n, w.p50, w.p99,
                    w.requests, w.errors, e.p50, e.p99, e.requests, e.p99 > 0 ? w.p99 / e.p99 : 0.0);
        std::fflush(stdout);
        // Keeps the last N that passed, so a smaller N that failed before it does not count
        // against it. One error is enough to fail a step. The loop stops early only when both
        // servers are over 50 ms, so the anchor is still measured after the web server falls
        // behind, and the other way round.
        if (w.p99 < 50 && w.errors == 0) best = n;
        if (e.p99 < 50 && e.errors == 0) bestEcho = n;
        if (w.p99 >= 50 && e.p99 >= 50) break;
    }
    std::printf("largest N with p99 under 50 ms: web %d, echo %d (of the N tried)\n", best, bestEcho);
    // The client sends nothing to end a session, it only drops its connection, so this shows how
    // many the server still holds after all the steps.
    std::printf("sessions still open on the web server: %zu\n", server.sessionCount());
    return 0;
}
