#include "server.h"

#include "connection.h"
#include "server_core.h"

// Asio's type-erased executors run through pointers that gcc cannot prove non-null once inlined,
// and its reference counts use fences that gcc warns ThreadSanitizer does not model (the TSan
// run reports nothing from them); gcc reports both from inside these system headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/post.hpp>
#pragma GCC diagnostic pop

#include <cstdio>
#include <future>
#include <stdexcept>
#include <system_error>

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using detail::Connection;
using detail::ServerCore;

namespace detail {

PageLimits pageLimits(const ServerOptions& options) {
    PageLimits limits;
    limits.sessionTimeout = options.sessionTimeout;
    limits.maxSessions = options.maxSessions;
    limits.maxSessionsPerAddress = options.maxSessionsPerAddress;
    limits.pageInUse = options.pageInUse;
    limits.pageBurst = options.pageBurst;
    limits.pageInterval = options.pageInterval;
    limits.clock = options.clock;
    return limits;
}

void ServerCore::repeat(boost::asio::steady_timer& timer, Clock::duration period,
                        std::function<void()> work) {
    timer.expires_after(period);
    timer.async_wait([this, &timer, period, work = std::move(work)](beast::error_code ec) mutable {
        if (ec || !running) return;
        work();
        repeat(timer, period, std::move(work));
    });
}

}  // namespace detail

struct Server::Impl : ServerCore {
    using ServerCore::ServerCore;
};

Server::Server(ServerOptions options, FormFactory factory)
    : Server(options, std::map<std::string, FormFactory>{{options.startPath, std::move(factory)}}) {}

Server::Server(ServerOptions options, std::map<std::string, FormFactory> pages)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(pages))) {}

Server::~Server() {
    stop();
}

void Server::start() {
    Impl& d = *impl_;
    if (d.started) throw std::logic_error("the web server was started already");
    boost::system::error_code ec;
    auto address = asio::ip::make_address(d.options.address, ec);
    if (ec) throw std::system_error(ec.value(), std::system_category(), "address " + d.options.address);
    tcp::endpoint endpoint(address, d.options.port);
    auto fail = [&](const char* what) {
        boost::system::error_code ignored;
        d.acceptor.close(ignored);
        throw std::system_error(
            ec.value(), std::system_category(),
            std::string(what) + " " + d.options.address + ":" + std::to_string(d.options.port));
    };
    if (d.options.tls) {
        // Checked before the port is taken: a certificate that cannot be used stops the start.
        try {
            ssl::context context(ssl::context::tls_server);
            context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                                ssl::context::single_dh_use);
            context.use_certificate_chain_file(d.options.tls->certificateChainFile);
            context.use_private_key_file(d.options.tls->privateKeyFile, ssl::context::pem);
            d.tlsContext.emplace(std::move(context));
        } catch (const boost::system::system_error& e) {
            throw std::runtime_error("HTTPS certificate " + d.options.tls->certificateChainFile +
                                     " and key " + d.options.tls->privateKeyFile +
                                     " cannot be used: " + e.code().message());
        }
    }
    d.acceptor.open(endpoint.protocol(), ec);
    if (ec) fail("open");
#ifdef _WIN32
    // Windows lets a second socket take a port held with SO_REUSEADDR; claim it exclusively.
    using exclusive = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    d.acceptor.set_option(exclusive(true), ec);
#else
    // Lets a restarted program bind while old connections linger; a second listener still fails.
    d.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    if (ec) fail("set option");
    d.acceptor.bind(endpoint, ec);
    if (ec) fail("bind");
    d.acceptor.listen(d.options.backlog, ec);
    if (ec) fail("listen");
    d.boundPort = d.acceptor.local_endpoint().port();

    d.started = true;
    d.running = true;
    d.workers.emplace(static_cast<std::size_t>(std::max(1, d.options.workerThreads)));
    d.router.start(d.workers->get_executor(), d.tlsContext && !d.options.tls->plainHttp);
    d.ioThreadCount = std::max(1, d.options.ioThreads);
    d.sweepTimer.emplace(d.acceptor.get_executor());
    d.deadlineTimer.emplace(d.acceptor.get_executor());
    d.acceptPause.emplace(d.acceptor.get_executor());
    asio::post(d.acceptor.get_executor(), [&d] {
        d.accept();
        d.repeat(*d.sweepTimer, d.sessions.sweepPeriod(), [&d] { d.sessions.sweep(); });
        // A quarter of a second late at most, a connection past its deadline is closed.
        d.repeat(*d.deadlineTimer, std::chrono::milliseconds(250), [&d] { d.sweepDeadlines(); });
    });
    for (int i = 0; i < std::max(1, d.options.ioThreads); ++i) {
        d.ioThreads.emplace_back([&d] {
            // A handler that fails (memory running out) loses its own work, not the thread.
            for (;;) {
                try {
                    d.ioc.run();
                    return;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "web server: an I/O handler failed: %s\n", e.what());
                }
            }
        });
    }
}

void Server::stop() {
    Impl& d = *impl_;
    if (!d.running.exchange(false)) return;
    // The listener and the sweep stop on their own strand, then every connection is closed.
    std::promise<void> closed;
    asio::post(d.acceptor.get_executor(), [&d, &closed] {
        boost::system::error_code ec;
        d.acceptor.close(ec);
        d.sweepTimer->cancel();
        d.deadlineTimer->cancel();
        d.acceptPause->cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(d.mutex);
        for (auto& [ptr, weak] : d.connections) {
            if (auto c = weak.lock()) open.push_back(std::move(c));
        }
    }
    d.sessions.close();
    for (auto& c : open) c->close();
    open.clear();
    // A request an I/O thread is running hands what its session still has queued (the end of the
    // form) to the workers as it finishes; no new one starts now that running is false.
    {
        std::unique_lock lock(d.formsMutex);
        d.formsDone.wait(lock, [&d] { return d.formsOnIoThreads.load() == 0; });
    }
    // Handlers still running finish and every form is destroyed on a worker before the I/O
    // threads go.
    d.workers->join();
    d.ioc.stop();
    for (auto& t : d.ioThreads) t.join();
    d.ioThreads.clear();
}

uint16_t Server::port() const {
    return impl_->boundPort;
}

std::size_t Server::sessionCount() const {
    return impl_->sessions.size();
}

void Server::addPostRoute(const std::string& prefix, std::size_t bodyLimit, PostHandler handler) {
    if (impl_->started) throw std::logic_error("post routes are fixed before the server starts");
    impl_->router.addPostRoute({prefix, bodyLimit, std::move(handler)});
}

void Server::addStaticFile(const std::string& path, const std::string& contentType, std::string bytes) {
    impl_->router.addStaticFile(path, contentType, std::move(bytes));
}

}  // namespace web
