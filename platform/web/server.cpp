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
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/serialize.hpp>
#pragma GCC diagnostic pop

#include <atomic>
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

Response makeResponse(http::status status, unsigned version, bool keepAlive, std::string contentType,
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
    std::map<std::string, StaticFile> staticFiles;
    asio::io_context ioc;
    std::optional<asio::thread_pool> workers;
    tcp::acceptor acceptor;
    std::optional<asio::steady_timer> sweepTimer;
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
        formsOnIoThreads.fetch_sub(1);
        return false;
    }
    void leaveFormOnIoThread() { formsOnIoThreads.fetch_sub(1); }

    void accept();
    bool admitConnection(tcp::socket& socket, std::string& address);
    // Makes room for a new page of the address and counts it as starting; false when the caps
    // leave none.
    bool reservePage(const std::string& address);
    void releasePage(const std::string& address);  // caller holds the mutex
    void scheduleSweep();
    void sweep();
    std::shared_ptr<Session> findSession(const std::string& id);
    void endSession(std::shared_ptr<Session> s);  // caller holds the mutex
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
        : server_(server), stream_(std::move(socket)), peer_(std::move(peer)) {
        beast::error_code ec;
        auto local = stream_.socket().local_endpoint(ec);
        if (!ec) local_ = local.address().to_string();
    }

    const std::string& peerAddress() const { return peer_; }

    // For the total cap: a connection that has not brought a whole request yet gives way to a
    // newer one (the newest is the likeliest to be a real page). Server's mutex held.
    bool waitingForFirstRequest() const { return !served_; }
    Clock::time_point accepted() const { return accepted_; }
    bool closing = false;  // guarded by the server's mutex

    // Counts the connection for the caps; called with the server's mutex held, by the accept.
    void registerLocked() {
        server_.connections[this] = weak_from_this();
        ++server_.connectionsByAddress[peer_];
        counted_ = true;
    }

    void start() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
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
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            beast::error_code ec;
            self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
            self->stream_.close();
        });
    }

  private:
    // Between requests a connection may idle for the idle timeout; once a request has begun
    // (and from the start for a new connection) it must arrive whole within the request timeout.
    void read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimit));
        parser_->body_limit(server_.options.bodyLimit);
        if (!served_ || buffer_.size() > 0) return readRequest();
        stream_.expires_after(server_.options.idleTimeout);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return self->onRead(ec);
                                    self->buffer_.commit(n);
                                    self->readRequest();
                                });
    }

    void readRequest() {
        stream_.expires_after(server_.options.requestTimeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
            ec == asio::error::eof) {
            return closeNow();
        }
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
    void handleDownload(std::string_view query);
    void handleForm();
    void handleEvent();
    bool refuseForeign();

    void send(Response res) {
        if (head_) {
            // HEAD: the headers a GET would get, without its body.
            const auto length = res.body().size();
            res.body().clear();
            if (res.has_content_length()) res.content_length(length);
        }
        response_ = std::make_shared<Response>(std::move(res));
        stream_.expires_after(server_.options.idleTimeout);
        http::async_write(stream_, *response_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec || self->response_->need_eof()) return self->closeNow();
                              self->response_.reset();
                              self->read();
                          });
    }

    // A reply made on a worker thread is written from the connection's own strand.
    void sendLater(Response res) {
        asio::post(stream_.get_executor(),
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

    void closeNow() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    unsigned version() const { return request_.version(); }
    bool keepAlive() const { return request_.keep_alive(); }

    ServerCore& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    std::shared_ptr<Response> response_;
    std::string peer_;
    std::string local_;
    bool counted_ = false;
    std::atomic<bool> served_{false};  // a request was read on this connection
    const Clock::time_point accepted_ = Clock::now();
    bool head_ = false;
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
        if (origin != request_.end() && !detail::sameOrigin(std::string_view(origin->value()), hostValue)) {
            send(errorResponse(http::status::forbidden, version(), false, "foreign origin"));
            return true;
        }
    }
    return false;
}

void Connection::handle() {
    if (refuseForeign()) return;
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
    if (method == http::verb::get && target == "/$/download" && !head_)
        return handleDownload(full.size() > target.size() ? full.substr(target.size() + 1)
                                                          : std::string_view());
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
    onWorker(server_.workers->get_executor(), [path](const std::shared_ptr<Connection>& self) {
        ServerCore& server = self->server_;
        auto refuse = [&](const std::string& why) {
            self->sendLater(makeResponse(http::status::service_unavailable, self->version(), false,
                                         "text/html; charset=utf-8", fillPage("Error", "", path, why)));
        };
        if (auto left = detail::memoryHeadroom(); left && *left < server.options.pageMemoryReserve)
            return refuse("the server is short of memory for another page");
        const std::string& address = self->peerAddress();
        if (!server.reservePage(address)) return refuse("the server holds as many pages as it may");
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
        self->sendLater(makeResponse(http::status::ok, self->version(), self->keepAlive(),
                                     "text/html; charset=utf-8", fillPage(title, session->id, path, "")));
    });
}

// A file the page's form offered: "session=<id>&file=<token>". It is given once, as an
// attachment under the name the form chose.
void Connection::handleDownload(std::string_view query) {
    std::string session, token;
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = pair.substr(0, eq), value = pair.substr(eq + 1);
        if (key == "session") session = value;
        if (key == "file") token = value;
    }
    auto found = session.empty() ? nullptr : server_.findSession(session);
    if (!found)
        return send(errorResponse(http::status::not_found, version(), keepAlive(), "session ended", true));
    onSession(*found, [found, token](Connection& self) {
        std::optional<Form::Download> file;
        if (!found->ended) file = found->form->takeDownload(QString::fromStdString(token));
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
    auto session = server_.findSession(req.session);
    if (!session)
        return send(errorResponse(http::status::not_found, version(), keepAlive(), "session ended", true));
    onSession(*session, [session, req = std::move(req)](Connection& self) {
        if (session->ended)
            return errorResponse(http::status::not_found, self.version(), self.keepAlive(), "session ended",
                                 true);
        Form& form = *session->form;
        try {
            form.applyFields(req.fields);
        } catch (const EventRefused& e) {
            return errorResponse(http::status::conflict, self.version(), self.keepAlive(), e.what());
        }
        Form::Pending pending = form.takePending();
        return jsonResponse(http::status::ok, self.version(), self.keepAlive(),
                            detail::replyJson(form, pending, true));
    });
}

void Connection::handleEvent() {
    detail::PostedEvent posted;
    try {
        posted = detail::parseEventRequest(request_.body());
    } catch (const detail::BadRequest& e) {
        return send(errorResponse(http::status::bad_request, version(), keepAlive(), e.what()));
    }
    auto session = server_.findSession(posted.session);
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
            } catch (const std::exception&) {
                // Out of memory for one more connection: it goes, the listener stays.
            }
        } else {
            // Out of descriptors and the like: keep listening after a short pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        accept();
    });
}

// A connection past the address's cap is answered 503 and closed at once. At the total cap the
// oldest connection still waiting for its first whole request is closed to make room (stalled
// clients of many addresses hold those; a real page's request arrives at once); with none, the
// new one is refused. So stalled clients cannot take every descriptor.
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
                Connection* oldestPtr = nullptr;
                for (auto& [ptr, weak] : connections) {
                    if (ptr->closing || !ptr->waitingForFirstRequest()) continue;
                    if (!oldestPtr || ptr->accepted() < oldestPtr->accepted()) {
                        oldestPtr = ptr;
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

bool ServerCore::reservePage(const std::string& address) {
    std::lock_guard lock(mutex);
    auto countOf = [&](const std::string* only) {
        std::size_t n = 0;
        for (const auto& [id, s] : sessions) n += !only || s->address == *only;
        return n;
    };
    // The least recently used page that has not signed in, of the address or of any.
    auto endOne = [&](const std::string* only) {
        auto victim = sessions.end();
        for (auto it = sessions.begin(); it != sessions.end(); ++it) {
            const Session& s = *it->second;
            if ((only && s.address != *only) || !s.form || s.form->signedIn()) continue;
            if (victim == sessions.end() || s.lastSeen.load() < victim->second->lastSeen.load()) victim = it;
        }
        if (victim == sessions.end()) return false;
        endSession(victim->second);
        sessions.erase(victim);
        return true;
    };
    std::size_t& startingHere = startingByAddress[address];
    while (countOf(&address) + startingHere >= options.maxSessionsPerAddress) {
        if (!endOne(&address)) {
            if (startingHere == 0) startingByAddress.erase(address);
            return false;
        }
    }
    while (sessions.size() + starting >= options.maxSessions) {
        if (!endOne(nullptr)) {
            if (startingHere == 0) startingByAddress.erase(address);
            return false;
        }
    }
    ++startingHere;
    ++starting;
    return true;
}

void ServerCore::releasePage(const std::string& address) {
    --starting;
    if (auto it = startingByAddress.find(address); it != startingByAddress.end() && --it->second == 0)
        startingByAddress.erase(it);
}

std::shared_ptr<Session> ServerCore::findSession(const std::string& id) {
    const auto now = options.clock();
    std::lock_guard lock(mutex);
    auto it = sessions.find(id);
    if (it == sessions.end()) return nullptr;
    auto s = it->second;
    if (expired(*s, now)) {
        sessions.erase(it);
        endSession(std::move(s));
        return nullptr;
    }
    s->lastSeen = now;
    return s;
}

// The form ends in the session's queue: after any request still queued for it, on a worker.
void ServerCore::endSession(std::shared_ptr<Session> s) {
    s->ended = true;
    s->queue->submit([s](bool) { s->form.reset(); }, false);
}

void ServerCore::sweep() {
    const auto now = options.clock();
    std::lock_guard lock(mutex);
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
                } catch (const std::exception&) {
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
    while (d.formsOnIoThreads.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

void Server::addStaticFile(const std::string& path, const std::string& contentType, std::string bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->staticFiles[path] = StaticFile{contentType, std::move(bytes)};
}

}  // namespace web
