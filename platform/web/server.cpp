#include "server.h"

#include "event_pipeline.h"
#include "form_json.h"
#include "host_check.h"
#include "memory_headroom.h"
#include "request.h"
#include "session_queue.h"

#include <QRandomGenerator>

// Asio's type-erased executors run through pointers that gcc cannot prove non-null once inlined,
// and its reference counts use fences that gcc warns ThreadSanitizer does not model (the TSan
// run reports nothing from them); gcc reports both from inside these system headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/serialize.hpp>
#pragma GCC diagnostic pop

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace web {

std::string_view runtimeFile(std::string_view name);  // generated from runtime/

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using tcp = asio::ip::tcp;
namespace ssl = asio::ssl;
using Clock = std::chrono::steady_clock;
using Response = http::response<http::string_body>;

struct Session {
    Session(std::string i, std::string a, asio::thread_pool& pool, std::unique_ptr<Form> f,
            Clock::time_point now)
        : id(std::move(i)),
          address(std::move(a)),
          queue(std::make_shared<detail::SessionQueue>(pool.get_executor())),
          form(std::move(f)),
          lastSeen(now) {}
    const std::string id;
    const std::string address;  // of the browser that loaded the page
    std::shared_ptr<detail::SessionQueue> queue;
    std::unique_ptr<Form> form;  // used only by the jobs of the queue
    std::atomic<Clock::time_point> lastSeen;
    std::atomic<bool> used{false};  // the page made a request since it was loaded
    std::atomic<bool> ended{false};
};

std::string newSessionId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (quint32 w : words) {
        for (int shift = 28; shift >= 0; shift -= 4) id += hex[(w >> shift) & 0xf];
    }
    return id;
}

std::string escapeHtml(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string fillPage(const std::string& title, const std::string& session, const std::string& start,
                     const std::string& error) {
    std::string page(runtimeFile("page.html"));
    auto put = [&](std::string_view key, const std::string& value) {
        for (auto pos = page.find(key); pos != std::string::npos; pos = page.find(key, pos + value.size())) {
            page.replace(pos, key.size(), value);
        }
    };
    put("{{TITLE}}", escapeHtml(title));
    put("{{SESSION}}", escapeHtml(session));
    put("{{START}}", escapeHtml(start));
    put("{{ERROR}}", escapeHtml(error));
    return page;
}

Response makeResponse(http::status status, unsigned version, bool keepAlive, const std::string& contentType,
                      std::string body) {
    Response res{status, version};
    res.set(http::field::server, "kelvo-web");
    res.set(http::field::content_type, contentType);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    // No page of this server may be shown inside another site's page.
    res.set("Content-Security-Policy", "frame-ancestors 'none'");
    res.set("X-Frame-Options", "DENY");
    res.keep_alive(keepAlive);
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

Response jsonResponse(http::status status, unsigned version, bool keepAlive, const json::object& body) {
    return makeResponse(status, version, keepAlive, "application/json; charset=utf-8", json::serialize(body));
}

Response errorResponse(http::status status, unsigned version, bool keepAlive, const std::string& message,
                       bool ended = false) {
    json::object o{{"error", message}};
    if (ended) o["ended"] = true;
    return jsonResponse(status, version, keepAlive, o);
}

}  // namespace

struct StaticFile {
    std::string contentType;
    std::string bytes;
};

class Connection;

struct ServerCore {
    ServerCore(ServerOptions o, std::map<std::string, FormFactory> p)
        : options(std::move(o)), pages(std::move(p)), acceptor(asio::make_strand(ioc)) {
        if (!options.clock) options.clock = [] { return Clock::now(); };
    }

    ServerOptions options;
    std::map<std::string, FormFactory> pages;  // start path -> the form of its sessions
    // Declared before the I/O context: connections still queued there unregister themselves
    // when it is destroyed.
    mutable std::mutex mutex;  // guards the maps and counts below
    std::unordered_map<std::string, std::shared_ptr<Session>> sessions;
    std::map<Connection*, std::weak_ptr<Connection>> connections;
    std::unordered_map<std::string, std::size_t> connectionsByAddress;
    std::size_t connectionsClosing = 0;  // made to give way, not yet gone
    // Pages being made (the form factory runs outside the lock), counted against the caps.
    std::unordered_map<std::string, std::size_t> startingByAddress;
    std::size_t starting = 0;
    // New pages an address may still open at once, and when that was worked out.
    struct PageAllowance {
        double pages = 0;
        Clock::time_point at{};
    };
    std::unordered_map<std::string, PageAllowance> pageAllowances;
    std::map<std::string, StaticFile> staticFiles;
    struct PostRoute {
        std::string prefix;
        std::size_t bodyLimit;
        PostHandler handler;
    };
    std::vector<PostRoute> postRoutes;  // fixed before start
    const PostRoute* postRoute(std::string_view target) const {
        target = target.substr(0, target.find('?'));
        for (const PostRoute& r : postRoutes)
            if (target.starts_with(r.prefix)) return &r;
        return nullptr;
    }
    asio::io_context ioc;
    std::optional<ssl::context> tlsContext;  // set by start() when the options ask for HTTPS
    bool plainRefused() const { return tlsContext && options.tls && !options.tls->plainHttp; }
    std::optional<asio::thread_pool> workers;
    tcp::acceptor acceptor;
    std::optional<asio::steady_timer> sweepTimer;
    std::optional<asio::steady_timer> acceptPause;  // after a failed accept, on the listener's strand
    bool acceptFailing = false;                     // the last accept failed (logged once per run)
    std::vector<std::thread> ioThreads;
    std::atomic<bool> running{false};
    bool started = false;
    uint16_t boundPort = 0;
    // I/O threads running a page's request themselves. One I/O thread always stays out of form
    // code, so pages stuck in their handlers cannot stop the accept loop, static files or
    // the connections of other pages.
    int ioThreadCount = 1;
    std::atomic<int> formsOnIoThreads{0};

    bool enterFormOnIoThread() {
        if (formsOnIoThreads.fetch_add(1) < ioThreadCount - 1 && running) return true;
        leaveFormOnIoThread();
        return false;
    }
    void leaveFormOnIoThread() {
        if (formsOnIoThreads.fetch_sub(1) != 1) return;
        std::lock_guard lock(formsMutex);
        formsDone.notify_all();
    }
    // stop() waits on this until no I/O thread runs a page's request.
    std::mutex formsMutex;
    std::condition_variable formsDone;

    void accept();
    bool admitConnection(tcp::socket& socket, std::string& address);
    // Makes room for a new page of the address and counts it as starting; otherwise says why
    // the page is refused.
    std::optional<std::string> reservePage(const std::string& address);
    bool takePageAllowance(const std::string& address, Clock::time_point now);  // mutex held
    void releasePage(const std::string& address);                               // caller holds the mutex
    void scheduleSweep();
    void sweep();
    // The session, when it exists and the request comes from the address that opened it.
    std::shared_ptr<Session> findSession(const std::string& id, const std::string& address);
    void endSession(const std::shared_ptr<Session>& s);  // caller holds the mutex
    bool expired(const Session& s, Clock::time_point now) const {
        return now - s.lastSeen.load() >= options.sessionTimeout;
    }
};

// One client connection: reads a request with the configured limits, answers it (on a worker
// when a form is involved) and reads the next; an idle or stalled connection is closed.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // The browser's address as the connection was accepted ("" when it had already gone).
    Connection(ServerCore& server, tcp::socket socket, std::string peer)
        : server_(server),
          plain_(std::move(socket)),
          executor_(plain_.get_executor()),
          peer_(std::move(peer)) {
        beast::error_code ec;
        auto local = plain_.socket().local_endpoint(ec);
        if (!ec) local_ = local.address().to_string();
    }

    const std::string& peerAddress() const { return peer_; }

    // For the total cap: a connection that has not brought a whole request yet, or a kept-alive
    // one idle between requests, gives way to a newer one (the newest is the likeliest to be a
    // real page). When it began waiting, or nothing while a request is read or served.
    std::optional<Clock::time_point> waitingSince() const {
        if (!served_) return accepted_;
        const auto idle = idleSince_.load();
        if (idle == Clock::time_point{}) return std::nullopt;
        return idle;
    }
    bool closing = false;  // guarded by the server's mutex

    // Counts the connection for the caps; called with the server's mutex held, by the accept.
    void registerLocked() {
        server_.connections[this] = weak_from_this();
        ++server_.connectionsByAddress[peer_];
        counted_ = true;
    }

    void start() {
        asio::dispatch(executor_, [self = shared_from_this()] {
            if (self->server_.tlsContext) return self->detect();
            self->read();
        });
    }

    ~Connection() {
        std::lock_guard lock(server_.mutex);
        server_.connections.erase(this);
        if (closing) --server_.connectionsClosing;
        if (counted_) {
            auto it = server_.connectionsByAddress.find(peer_);
            if (it != server_.connectionsByAddress.end() && --it->second == 0)
                server_.connectionsByAddress.erase(it);
        }
    }

    void close() {
        asio::post(executor_, [self = shared_from_this()] {
            beast::error_code ec;
            self->lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
            self->lowest().close();
        });
    }

  private:
    // The TCP stream under the connection, whether TLS runs over it or not.
    beast::tcp_stream& lowest() { return tls_ ? beast::get_lowest_layer(*tls_) : plain_; }
    // Runs an operation on the stream the requests travel on.
    template <class F>
    void onStream(F&& f) {
        if (tls_) return f(*tls_);
        f(plain_);
    }

    // With HTTPS on, the first bytes tell a TLS client from a plain one. The detection and the
    // handshake count against the first request's deadline, so a client that starts a handshake
    // and never ends it is cut as a stalled request is, and gives way at the cap meanwhile.
    void detect() {
        plain_.expires_at(accepted_ + server_.options.requestTimeout);
        beast::async_detect_ssl(plain_, buffer_, [self = shared_from_this()](beast::error_code ec, bool tls) {
            if (ec) return self->closeNow();
            if (!tls) return self->read();
            self->tls_.emplace(std::move(self->plain_), *self->server_.tlsContext);
            self->tls_->async_handshake(ssl::stream_base::server, self->buffer_.data(),
                                        [self](beast::error_code ec2, std::size_t used) {
                                            // A failed handshake has nothing to answer to.
                                            if (ec2) return self->closeNow();
                                            self->buffer_.consume(used);
                                            self->secure_ = true;
                                            self->read();
                                        });
        });
    }

    // Between requests a connection may idle for the idle timeout; once a request has begun
    // (and from the start for a new connection) it must arrive whole within the request timeout.
    void read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimit));
        parser_->body_limit(server_.options.bodyLimit);
        if (!served_ || buffer_.size() > 0) return readRequest();
        lowest().expires_after(server_.options.idleTimeout);
        idleSince_ = Clock::now();
        onStream([this](auto& stream) {
            stream.async_read_some(buffer_.prepare(4096),
                                   [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                       self->idleSince_ = Clock::time_point{};
                                       if (ec) return self->onRead(ec);
                                       self->buffer_.commit(n);
                                       self->readRequest();
                                   });
        });
    }

    void readRequest() {
        // A new connection's first request is due from the connection's start.
        if (served_)
            lowest().expires_after(server_.options.requestTimeout);
        else
            lowest().expires_at(accepted_ + server_.options.requestTimeout);
        onStream([this](auto& stream) {
            if (server_.postRoutes.empty()) {
                http::async_read(
                    stream, buffer_, *parser_,
                    [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
                return;
            }
            // A POST route takes bodies of its own limit: the head tells which limit applies.
            http::async_read_header(
                stream, buffer_, *parser_,
                [self = shared_from_this(), &stream](beast::error_code ec, std::size_t) {
                    if (ec) return self->onRead(ec);
                    const auto& head = self->parser_->get();
                    if (head.method() == http::verb::post)
                        if (const auto* route = self->server_.postRoute(head.target()))
                            self->parser_->body_limit(route->bodyLimit);
                    http::async_read(stream, self->buffer_, *self->parser_,
                                     [self](beast::error_code ec2, std::size_t) { self->onRead(ec2); });
                });
        });
    }

    void onRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
            ec == asio::error::eof || ec == ssl::error::stream_truncated) {
            return closeNow();
        }
        // A broken TLS record cannot carry an answer either.
        if (ec.category() == asio::error::get_ssl_category()) return closeNow();
        if (ec) {
            // The request cannot be read to its end: answer and close, the rest of the stream is
            // not trusted.
            http::status status = http::status::bad_request;
            if (ec == http::error::body_limit) status = http::status::payload_too_large;
            if (ec == http::error::header_limit) status = http::status::request_header_fields_too_large;
            return send(errorResponse(status, 11, false, ec.message()));
        }
        request_ = parser_->release();
        served_ = true;
        head_ = request_.method() == http::verb::head;
        // A transfer coding that does not end in chunked leaves the body's end unknown: what
        // follows cannot be told apart from a next request, so the connection ends here.
        if (request_.count(http::field::transfer_encoding) && !request_.chunked()) {
            return send(errorResponse(http::status::bad_request, version(), false,
                                      "the transfer coding must end in chunked"));
        }
        handle();
    }

    void handle();
    void handleStart(const std::string& path);
    void handleDownload();
    void handleForm();
    void handleEvent();
    void handlePostRoute(const ServerCore::PostRoute& route);
    bool refuseForeign();
    void refusePlain();

    void send(Response res) {
        if (head_) {
            // HEAD: the headers a GET would get, without its body.
            const auto length = res.body().size();
            res.body().clear();
            if (res.has_content_length()) res.content_length(length);
        }
        response_ = std::make_shared<Response>(std::move(res));
        lowest().expires_after(server_.options.idleTimeout);
        onStream([this](auto& stream) {
            http::async_write(stream, *response_,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec || self->response_->need_eof()) return self->closeNow();
                                  self->response_.reset();
                                  self->read();
                              });
        });
    }

    // A reply made on a worker thread is written from the connection's own strand.
    void sendLater(Response res) {
        asio::post(executor_,
                   [self = shared_from_this(), r = std::make_shared<Response>(std::move(res))]() mutable {
                       self->send(std::move(*r));
                   });
    }

    // Work for a worker thread: a failure outside the form's own handlers (memory running out)
    // costs this request an answer of 503, never the worker.
    template <class F>
    void onWorker(const asio::any_io_executor& executor, F work) {
        asio::post(executor, [self = shared_from_this(), work = std::move(work)]() mutable {
            try {
                work(self);
            } catch (const std::exception& e) {
                try {
                    self->sendLater(
                        errorResponse(http::status::service_unavailable, self->version(), false, e.what()));
                } catch (...) {
                    self->close();
                }
            }
        });
    }

    // A request of a session's form. When the session is free and an I/O thread may spare itself,
    // it runs here, on the connection's strand, and its reply is written at once: no hand-off to
    // a worker and back. Otherwise it waits its turn on the worker pool. A failure outside the
    // form's own handlers costs this request an answer of 503, as on a worker.
    template <class F>
    void onSession(const Session& session, F work) {
        const bool mayRunHere = server_.enterFormOnIoThread();
        session.queue->submit(
            [self = shared_from_this(), work = std::move(work)](bool here) mutable {
                auto reply = [&](Response res) {
                    if (here) return self->send(std::move(res));
                    self->sendLater(std::move(res));
                };
                try {
                    reply(work(*self));
                } catch (const std::exception& e) {
                    try {
                        reply(errorResponse(http::status::service_unavailable, self->version(), false,
                                            e.what()));
                    } catch (...) {
                        self->close();
                    }
                }
            },
            mayRunHere);
        if (mayRunHere) server_.leaveFormOnIoThread();
    }

    // Over TLS too the end is the TCP one: every answer carries its length, so a close without
    // TLS's own closing message loses nothing, and a client that never read it holds nothing.
    void closeNow() {
        beast::error_code ec;
        lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        lowest().close();
    }

    unsigned version() const { return request_.version(); }
    bool keepAlive() const { return request_.keep_alive(); }

    ServerCore& server_;
    beast::tcp_stream plain_;  // the connection's stream; moved under tls_ once it speaks TLS
    std::optional<ssl::stream<beast::tcp_stream>> tls_;
    const asio::any_io_executor executor_;  // the connection's strand
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    std::shared_ptr<Response> response_;
    std::string peer_;
    std::string local_;
    bool counted_ = false;
    std::atomic<bool> served_{false};  // a request was read on this connection
    const Clock::time_point accepted_ = Clock::now();
    std::atomic<Clock::time_point> idleSince_{};  // kept alive, waiting for the next request
    bool head_ = false;
    bool secure_ = false;  // the requests arrive over TLS
};

// Requests under a Host that does not name this server, and POSTs from another site's page.
bool Connection::refuseForeign() {
    const auto host = request_.find(http::field::host);
    const std::string_view hostValue =
        host == request_.end() ? std::string_view() : std::string_view(host->value());
    if (!server_.options.allowedHosts.empty() &&
        !detail::hostAllowed(hostValue, server_.options.allowedHosts, local_)) {
        send(errorResponse(http::status::misdirected_request, version(), false, "unknown host name"));
        return true;
    }
    if (request_.method() == http::verb::post) {
        const auto origin = request_.find(http::field::origin);
        if (origin != request_.end() &&
            !detail::sameOrigin(std::string_view(origin->value()), hostValue, secure_)) {
            send(errorResponse(http::status::forbidden, version(), false, "foreign origin"));
            return true;
        }
    }
    return false;
}

// Where plain HTTP is refused, a bookmarked plain address of a page moves to https under the same
// name; anything else (a form's request, a camera's read) is refused, since what it carried has
// crossed the network in clear already and must not be acted on.
void Connection::refusePlain() {
    const std::string_view full = request_.target();
    const std::string_view target = full.substr(0, full.find('?'));
    const auto host = request_.find(http::field::host);
    const std::string hostValue = host == request_.end() ? std::string() : std::string(host->value());
    const bool page =
        (request_.method() == http::verb::get || head_) && server_.pages.contains(std::string(target));
    if (page && !detail::hostName(hostValue).empty()) {
        auto res = errorResponse(http::status::permanent_redirect, version(), false, "use https");
        res.set(http::field::location, "https://" + hostValue + std::string(full));
        return send(std::move(res));
    }
    send(errorResponse(http::status::forbidden, version(), false, "this server takes HTTPS only"));
}

void Connection::handle() {
    if (refuseForeign()) return;
    if (!secure_ && server_.plainRefused()) return refusePlain();
    const std::string_view full = request_.target();
    const std::string_view target = full.substr(0, full.find('?'));
    const auto method = head_ ? http::verb::get : request_.method();
    if (method == http::verb::get && server_.pages.contains(std::string(target))) {
        if (!head_) return handleStart(std::string(target));
        // Only the page's headers: no session is made for them.
        auto res = makeResponse(http::status::ok, version(), false, "text/html; charset=utf-8", {});
        res.erase(http::field::content_length);
        return send(std::move(res));
    }
    if (method == http::verb::post && target == "/$/form") return handleForm();
    if (method == http::verb::post && target == "/$/event") return handleEvent();
    if (method == http::verb::post && target == "/$/download") return handleDownload();
    if (method == http::verb::post)
        if (const auto* route = server_.postRoute(target)) return handlePostRoute(*route);
    if (method == http::verb::get) {
        if (target == "/$/runtime.js" || target == "/$/runtime.css") {
            bool js = target.ends_with(".js");
            std::string_view bytes = runtimeFile(js ? "runtime.js" : "runtime.css");
            return send(makeResponse(http::status::ok, version(), keepAlive(),
                                     js ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8",
                                     std::string(bytes)));
        }
        std::optional<StaticFile> file;
        {
            std::lock_guard lock(server_.mutex);
            if (auto it = server_.staticFiles.find(std::string(target)); it != server_.staticFiles.end()) {
                file = it->second;
            }
        }
        if (file)
            return send(
                makeResponse(http::status::ok, version(), keepAlive(), file->contentType, file->bytes));
        return send(errorResponse(http::status::not_found, version(), keepAlive(), "not found"));
    }
    if (method == http::verb::post) {
        return send(errorResponse(http::status::not_found, version(), keepAlive(), "not found"));
    }
    return send(
        errorResponse(http::status::method_not_allowed, version(), keepAlive(), "method not allowed"));
}

// A page load: the form is made on a worker (it may open a database) and kept as a new session.
void Connection::handleStart(const std::string& path) {
    const std::string_view full = request_.target();
    const std::string query(full.size() > path.size() ? full.substr(path.size() + 1) : std::string_view());
    onWorker(server_.workers->get_executor(), [path, query](const std::shared_ptr<Connection>& self) {
        ServerCore& server = self->server_;
        auto refuse = [&](const std::string& why) {
            self->sendLater(makeResponse(http::status::service_unavailable, self->version(), false,
                                         "text/html; charset=utf-8", fillPage("Error", "", path, why)));
        };
        if (auto left = detail::memoryHeadroom(); left && *left < server.options.pageMemoryReserve)
            return refuse("the server is short of memory for another page");
        const std::string& address = self->peerAddress();
        if (auto why = server.reservePage(address)) return refuse(*why);
        std::unique_ptr<Form> form;
        std::string error;
        try {
            form = server.pages.at(path)();
            if (!form) error = "no form";
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown error";
        }
        if (!form) {
            {
                std::lock_guard lock(server.mutex);
                server.releasePage(address);
            }
            self->sendLater(makeResponse(http::status::internal_server_error, self->version(),
                                         self->keepAlive(), "text/html; charset=utf-8",
                                         fillPage("Error", "", path, error)));
            return;
        }
        std::shared_ptr<Session> session;
        std::string title;
        try {
            // The first reply draws the whole form anyway: only what construction asked of the
            // page besides its properties is kept for it.
            form->setClientAddress(QString::fromStdString(address));
            form->setStartQuery(QString::fromStdString(query));
            Form::Pending built = form->takePending();
            if (!built.focus.isEmpty()) form->setFocus(built.focus);
            for (const QString& a : built.alerts) form->alert(a);
            for (const QString& js : built.scripts) form->addScript(js);
            title = form->title().toStdString();
            session = std::make_shared<Session>(newSessionId(), address, *server.workers, std::move(form),
                                                server.options.clock());
        } catch (...) {
            std::lock_guard lock(server.mutex);
            server.releasePage(address);
            throw;
        }
        bool kept = false;
        {
            std::lock_guard lock(server.mutex);
            server.releasePage(address);
            if (server.running) {
                server.sessions[session->id] = session;
                kept = true;
            }
        }
        if (!kept) {
            session->queue->submit([session](bool) { session->form.reset(); }, false);
            return self->sendLater(errorResponse(http::status::service_unavailable, self->version(), false,
                                                 "the server is stopping"));
        }
        self->sendLater(
            makeResponse(http::status::ok, self->version(), self->keepAlive(), "text/html; charset=utf-8",
                         fillPage(title, session->id, query.empty() ? path : path + "?" + query, "")));
    });
}

// A device's POST: the route's handler runs on a worker; its answer is JSON.
void Connection::handlePostRoute(const ServerCore::PostRoute& route) {
    PostRequest in;
    const std::string_view full = request_.target();
    in.target = std::string(full.substr(0, full.find('?')));
    for (const auto& field : request_) {
        std::string name(field.name_string());
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        in.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    in.body = std::move(request_.body());
    in.peer = peer_;
    onWorker(server_.workers->get_executor(),
             [&route, in = std::move(in)](const std::shared_ptr<Connection>& self) {
                 const PostReply out = route.handler(in);
                 self->sendLater(makeResponse(http::status(out.status), self->version(), self->keepAlive(),
                                              "application/json; charset=utf-8", out.json));
             });
}

// A file the page's form offered, asked for with its session and token in the body (never in
// the address, where logs and histories keep them). It is given once, as an attachment under
// the name the form chose.
void Connection::handleDownload() {
    detail::DownloadRequest req;
    try {
        req = detail::parseDownloadRequest(request_.body());
    } catch (const detail::BadRequest& e) {
        return send(errorResponse(http::status::bad_request, version(), keepAlive(), e.what()));
    }
    auto found = server_.findSession(req.session, peer_);
    if (!found)
        return send(errorResponse(http::status::not_found, version(), keepAlive(), "session ended", true));
    onSession(*found, [found, token = std::move(req.file)](Connection& self) {
        std::optional<Form::Download> file;
        if (!found->ended) file = found->form->takeDownload(token);
        if (!file)
            return errorResponse(http::status::not_found, self.version(), self.keepAlive(), "no such file");
        auto res = makeResponse(http::status::ok, self.version(), self.keepAlive(),
                                file->contentType.toStdString(), file->bytes.toStdString());
        // The name is plain (the form keeps no other), so it needs no quoting rules beyond these.
        res.set(http::field::content_disposition,
                "attachment; filename=\"" + file->fileName.toStdString() + "\"");
        return res;
    });
}

void Connection::handleForm() {
    detail::FormRequest req;
    try {
        req = detail::parseFormRequest(request_.body());
    } catch (const detail::BadRequest& e) {
        return send(errorResponse(http::status::bad_request, version(), keepAlive(), e.what()));
    }
    auto session = server_.findSession(req.session, peer_);
    if (!session)
        return send(errorResponse(http::status::not_found, version(), keepAlive(), "session ended", true));
    onSession(*session, [session, req = std::move(req)](Connection& self) {
        if (session->ended)
            return errorResponse(http::status::not_found, self.version(), self.keepAlive(), "session ended",
                                 true);
        Form& form = *session->form;
        const EventReply reply = web::handleFormRequest(form, req.fields);
        if (reply.refused)
            return errorResponse(http::status::conflict, self.version(), self.keepAlive(),
                                 reply.refused->toStdString());
        return jsonResponse(http::status::ok, self.version(), self.keepAlive(),
                            detail::replyJson(form, reply.pending, reply.full));
    });
}

void Connection::handleEvent() {
    detail::PostedEvent posted;
    try {
        posted = detail::parseEventRequest(request_.body());
    } catch (const detail::BadRequest& e) {
        return send(errorResponse(http::status::bad_request, version(), keepAlive(), e.what()));
    }
    auto session = server_.findSession(posted.session, peer_);
    if (!session)
        return send(errorResponse(http::status::not_found, version(), keepAlive(), "session ended", true));
    onSession(*session, [session, request = std::move(posted.request)](Connection& self) mutable {
        if (session->ended)
            return errorResponse(http::status::not_found, self.version(), self.keepAlive(), "session ended",
                                 true);
        Form& form = *session->form;
        const EventReply reply = web::handleEvent(form, std::move(request));
        if (reply.refused)
            return errorResponse(http::status::conflict, self.version(), self.keepAlive(),
                                 reply.refused->toStdString());
        return jsonResponse(http::status::ok, self.version(), self.keepAlive(),
                            detail::replyJson(form, reply.pending, reply.full));
    });
}

void ServerCore::accept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            // Admission and registration both happen here, on the listener's strand, so the
            // counts cannot pass the caps between them.
            try {
                std::string address;
                if (admitConnection(socket, address)) {
                    auto c = std::make_shared<Connection>(*this, std::move(socket), address);
                    {
                        std::lock_guard lock(mutex);
                        c->registerLocked();
                    }
                    c->start();
                }
            } catch (const std::exception& e) {
                // Out of memory for one more connection: it goes, the listener stays.
                std::fprintf(stderr, "web server: a new connection was dropped: %s\n", e.what());
            }
            acceptFailing = false;
        } else {
            // Out of descriptors and the like: listening goes on after a short pause on a timer,
            // so the listener's strand keeps closing connections and sweeping meanwhile.
            if (!acceptFailing)
                std::fprintf(stderr, "web server: accepting failed, retrying: %s\n", ec.message().c_str());
            acceptFailing = true;
            acceptPause->expires_after(std::chrono::milliseconds(10));
            acceptPause->async_wait([this](beast::error_code waited) {
                if (!waited && running) accept();
            });
            return;
        }
        accept();
    });
}

// A connection past the address's cap is answered 503 and closed at once. At the total cap the
// connection that has waited longest makes room: one still waiting for its first whole request
// (stalled clients of many addresses hold those; a real page's request arrives at once) or one
// kept alive and idle between requests (a browser opens a new one when it needs it). Only when
// every connection is busy with a request is the new one refused. So neither stalled nor idle
// clients can take every descriptor.
bool ServerCore::admitConnection(tcp::socket& socket, std::string& address) {
    beast::error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (!ec) address = peer.address().to_string();
    {
        std::shared_ptr<Connection> givesWay;
        {
            std::lock_guard lock(mutex);
            auto mine = connectionsByAddress.find(address);
            const std::size_t here = mine == connectionsByAddress.end() ? 0 : mine->second;
            if (here < options.maxConnectionsPerAddress) {
                if (connections.size() - connectionsClosing < options.maxConnections) return true;
                // Raw pointers only while the lock is held: a last owner let go here would end
                // the connection under the lock its destructor takes.
                const std::weak_ptr<Connection>* oldest = nullptr;
                Clock::time_point oldestSince{};
                for (auto& [ptr, weak] : connections) {
                    if (ptr->closing) continue;
                    const auto since = ptr->waitingSince();
                    if (since && (!oldest || *since < oldestSince)) {
                        oldestSince = *since;
                        oldest = &weak;
                    }
                }
                if (oldest) givesWay = oldest->lock();
                if (givesWay) {
                    givesWay->closing = true;
                    ++connectionsClosing;
                }
            }
        }
        if (givesWay) {
            givesWay->close();
            return true;
        }
    }
    static const std::string busy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n"
        "Retry-After: 5\r\n\r\n";
    socket.non_blocking(true, ec);
    socket.write_some(asio::buffer(busy), ec);
    // What the client sent already is read away, so the close is a plain end, not a reset
    // that could lose the answer.
    char sink[4096];
    while (socket.read_some(asio::buffer(sink), ec) > 0 && !ec) {
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    return false;
}

std::optional<std::string> ServerCore::reservePage(const std::string& address) {
    const auto now = options.clock();
    std::lock_guard lock(mutex);
    if (!takePageAllowance(address, now))
        return "too many new pages from this address; try again in a moment";
    auto countOf = [&](const std::string* only) {
        std::size_t n = 0;
        for (const auto& [id, s] : sessions) n += !only || s->address == *only;
        return n;
    };
    // A page that has not signed in gives way: first the least recently used one out of use (it
    // made no request since it was loaded, or none for a while), of the address or of any. For
    // the total, with none out of use, the least recently used page of an address that holds at
    // least two pages more than the new page's address: a flood from a few addresses gives way
    // before a page typing at its user window does.
    auto endOne = [&](const std::string* only) {
        std::unordered_map<std::string, std::size_t> byAddress;
        if (!only)
            for (const auto& [id, s] : sessions) ++byAddress[s->address];
        const auto startingThere = startingByAddress.find(address);
        const std::size_t mine =
            countOf(&address) + (startingThere == startingByAddress.end() ? 0 : startingThere->second);
        auto stale = sessions.end(), overShare = sessions.end();
        for (auto it = sessions.begin(); it != sessions.end(); ++it) {
            const Session& s = *it->second;
            if ((only && s.address != *only) || !s.form || s.form->signedIn()) continue;
            const auto seen = s.lastSeen.load();
            auto older = [&](auto other) {
                return other == sessions.end() || seen < other->second->lastSeen.load();
            };
            if (!s.used || now - seen >= options.pageInUse) {
                if (older(stale)) stale = it;
            } else if (!only && byAddress[s.address] >= mine + 2) {
                if (overShare == sessions.end() ||
                    byAddress[s.address] > byAddress[overShare->second->address] ||
                    (byAddress[s.address] == byAddress[overShare->second->address] && older(overShare)))
                    overShare = it;
            }
        }
        auto victim = stale != sessions.end() ? stale : overShare;
        if (victim == sessions.end()) return false;
        endSession(victim->second);
        sessions.erase(victim);
        return true;
    };
    const std::string full = "the server holds as many pages as it may";
    std::size_t& startingHere = startingByAddress[address];
    while (countOf(&address) + startingHere >= options.maxSessionsPerAddress) {
        if (!endOne(&address)) {
            if (startingHere == 0) startingByAddress.erase(address);
            return full;
        }
    }
    while (sessions.size() + starting >= options.maxSessions) {
        if (!endOne(nullptr)) {
            if (startingHere == 0) startingByAddress.erase(address);
            return full;
        }
    }
    ++startingHere;
    ++starting;
    return std::nullopt;
}

// A page allowance per address, filled again at one page per interval up to the burst.
bool ServerCore::takePageAllowance(const std::string& address, Clock::time_point now) {
    const double burst = static_cast<double>(std::max<std::size_t>(options.pageBurst, 1));
    const double interval = std::chrono::duration<double>(options.pageInterval).count();
    auto [it, added] = pageAllowances.try_emplace(address, PageAllowance{burst, now});
    PageAllowance& a = it->second;
    if (!added && interval > 0)
        a.pages = std::min(burst, a.pages + std::chrono::duration<double>(now - a.at).count() / interval);
    else if (!added)
        a.pages = burst;
    a.at = now;
    if (a.pages < 1) return false;
    a.pages -= 1;
    return true;
}

void ServerCore::releasePage(const std::string& address) {
    --starting;
    if (auto it = startingByAddress.find(address); it != startingByAddress.end() && --it->second == 0)
        startingByAddress.erase(it);
}

std::shared_ptr<Session> ServerCore::findSession(const std::string& id, const std::string& address) {
    const auto now = options.clock();
    std::lock_guard lock(mutex);
    auto it = sessions.find(id);
    if (it == sessions.end()) return nullptr;
    auto s = it->second;
    // An id seen by another machine is of no use there; a browser whose address changed loads
    // the page again.
    if (s->address != address) return nullptr;
    if (expired(*s, now)) {
        sessions.erase(it);
        endSession(s);
        return nullptr;
    }
    s->lastSeen = now;
    s->used = true;
    return s;
}

// The form ends in the session's queue: after any request still queued for it, on a worker.
void ServerCore::endSession(const std::shared_ptr<Session>& s) {
    s->ended = true;
    s->queue->submit([s](bool) { s->form.reset(); }, false);
}

void ServerCore::sweep() {
    const auto now = options.clock();
    std::lock_guard lock(mutex);
    // An address whose allowance has filled again is as good as a new one.
    const auto refill = options.pageInterval * static_cast<long>(std::max<std::size_t>(options.pageBurst, 1));
    std::erase_if(pageAllowances, [&](const auto& entry) { return now - entry.second.at >= refill; });
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (expired(*it->second, now)) {
            endSession(it->second);
            it = sessions.erase(it);
        } else {
            ++it;
        }
    }
}

void ServerCore::scheduleSweep() {
    auto period = std::chrono::duration_cast<Clock::duration>(options.sessionTimeout) / 4;
    period = std::clamp<Clock::duration>(period, std::chrono::milliseconds(100), std::chrono::seconds(15));
    sweepTimer->expires_after(period);
    sweepTimer->async_wait([this](beast::error_code ec) {
        if (ec || !running) return;
        sweep();
        scheduleSweep();
    });
}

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
    d.ioThreadCount = std::max(1, d.options.ioThreads);
    d.sweepTimer.emplace(d.acceptor.get_executor());
    d.acceptPause.emplace(d.acceptor.get_executor());
    asio::post(d.acceptor.get_executor(), [&d] {
        d.accept();
        d.scheduleSweep();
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
        d.acceptPause->cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    std::vector<std::shared_ptr<Connection>> open;
    std::vector<std::shared_ptr<Session>> ending;
    {
        std::lock_guard lock(d.mutex);
        for (auto& [ptr, weak] : d.connections) {
            if (auto c = weak.lock()) open.push_back(std::move(c));
        }
        for (auto& [id, s] : d.sessions) ending.push_back(s);
        for (auto& s : ending) d.endSession(s);
        d.sessions.clear();
    }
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
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions.size();
}

void Server::addPostRoute(const std::string& prefix, std::size_t bodyLimit, PostHandler handler) {
    if (impl_->started) throw std::logic_error("post routes are fixed before the server starts");
    impl_->postRoutes.push_back({prefix, bodyLimit, std::move(handler)});
}

void Server::addStaticFile(const std::string& path, const std::string& contentType, std::string bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->staticFiles[path] = StaticFile{contentType, std::move(bytes)};
}

}  // namespace web
