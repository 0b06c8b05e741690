#include "connection.h"

// Asio's type-erased executors run through pointers that gcc cannot prove non-null once inlined,
// and its reference counts use fences that gcc warns ThreadSanitizer does not model (the TSan
// run reports nothing from them); gcc reports both from inside these system headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#pragma GCC diagnostic pop

#include <cstdio>

namespace web::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

Connection::Connection(ServerCore& server, tcp::socket socket, std::string peer)
    : server_(server), plain_(std::move(socket)), executor_(plain_.get_executor()), peer_(std::move(peer)) {
    beast::error_code ec;
    auto local = plain_.local_endpoint(ec);
    if (!ec) local_ = local.address().to_string();
}

Connection::~Connection() {
    std::lock_guard lock(server_.mutex);
    server_.connections.erase(this);
    if (closing) --server_.connectionsClosing;
    if (counted_) {
        auto it = server_.connectionsByAddress.find(peer_);
        if (it != server_.connectionsByAddress.end() && --it->second == 0)
            server_.connectionsByAddress.erase(it);
    }
}

std::optional<Clock::time_point> Connection::waitingSince() const {
    if (!served_) return accepted_;
    const auto idle = idleSince_.load();
    if (idle == Clock::time_point{}) return std::nullopt;
    return idle;
}

void Connection::registerLocked() {
    server_.connections[this] = weak_from_this();
    ++server_.connectionsByAddress[peer_];
    counted_ = true;
}

void Connection::start() {
    asio::dispatch(executor_, [self = shared_from_this()] {
        if (self->server_.tlsContext) return self->detect();
        self->read();
    });
}

void Connection::close() {
    asio::post(executor_, [self = shared_from_this()] { self->shutAndClose(); });
}

void Connection::shutAndClose() {
    beast::error_code ec;
    lowest().shutdown(tcp::socket::shutdown_both, ec);
    lowest().close(ec);
}

bool Connection::pastDeadline(Clock::time_point now) const {
    return deadline_.load() <= now;
}

// Closing the socket ends the read or write under way with an error, which closes the connection
// as a timed-out operation did.
void Connection::closeIfPastDeadline() {
    asio::post(executor_, [self = shared_from_this()] {
        if (self->pastDeadline(Clock::now())) self->shutAndClose();
    });
}

Connection::Socket& Connection::lowest() {
    return tls_ ? beast::get_lowest_layer(*tls_) : plain_;
}

template <class F>
void Connection::onStream(F&& f) {
    if (tls_) return f(*tls_);
    f(plain_);
}

// With HTTPS on, the first bytes tell a TLS client from a plain one. The detection and the
// handshake count against the first request's deadline, so a client that starts a handshake
// and never ends it is cut as a stalled request is, and gives way at the cap meanwhile.
void Connection::detect() {
    deadlineAt(accepted_ + server_.options.requestTimeout);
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

// Between requests a connection may idle for the idle timeout; once a request has begun (and
// from the start for a new connection) it must arrive whole within the request timeout.
void Connection::read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimit));
    // The head is read under the largest limit of any body; once it names its route, the body is
    // held to that route's own limit (limitBody).
    parser_->body_limit(server_.router.largestBodyLimit(server_.options.bodyLimit));
    headRead_ = false;
    if (!served_) return readRequest();
    if (buffer_.size() > 0) return parseBuffered();
    deadlineIn(server_.options.idleTimeout);
    idleSince_ = Clock::now();
    onStream([this](auto& stream) {
        stream.async_read_some(buffer_.prepare(4096),
                               [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                   self->idleSince_ = Clock::time_point{};
                                   if (ec) return self->onRead(ec);
                                   self->buffer_.commit(n);
                                   self->parseBuffered();
                               });
    });
}

// A page's request mostly comes in one segment: what was read is parsed here and the request is
// handled at once, with no read operation that would only complete through the reactor. What
// is missing is read as before, from where the parse stopped.
void Connection::parseBuffered() {
    beast::error_code ec;
    while (buffer_.size() > 0 && !parser_->is_done()) {
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more) break;
        if (!ec && parser_->is_header_done() && !headRead_) ec = limitBody();
        if (ec) return onRead(ec);
        if (used == 0) break;
    }
    if (parser_->is_done()) return onRead({});
    readRequest();
}

// The head is in: the body gets the limit of the route it names, or the pages' limit. A length
// past it is refused before any of the body is read.
beast::error_code Connection::limitBody() {
    headRead_ = true;
    const auto& head = parser_->get();
    std::size_t limit = server_.options.bodyLimit;
    if (head.method() == http::verb::post)
        if (const auto* route = server_.router.postRoute(head.target())) limit = route->bodyLimit;
    if (const auto length = parser_->content_length(); length && *length > limit)
        return http::error::body_limit;
    parser_->body_limit(limit);
    return {};
}

void Connection::readRequest() {
    // A new connection's first request is due from the connection's start.
    if (served_)
        deadlineIn(server_.options.requestTimeout);
    else
        deadlineAt(accepted_ + server_.options.requestTimeout);
    onStream([this](auto& stream) {
        if (headRead_) {
            http::async_read(
                stream, buffer_, *parser_,
                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
            return;
        }
        http::async_read_header(stream, buffer_, *parser_,
                                [self = shared_from_this(), &stream](beast::error_code ec, std::size_t) {
                                    if (!ec) ec = self->limitBody();
                                    if (ec) return self->onRead(ec);
                                    if (self->parser_->is_done()) return self->onRead({});
                                    http::async_read(
                                        stream, self->buffer_, *self->parser_,
                                        [self](beast::error_code ec2, std::size_t) { self->onRead(ec2); });
                                });
    });
}

void Connection::onRead(beast::error_code ec) {
    // operation_aborted and bad_descriptor: the sweep closed the socket at its deadline.
    if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
        ec == asio::error::bad_descriptor || ec == asio::error::connection_reset || ec == asio::error::eof ||
        ec == ssl::error::stream_truncated) {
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
    served_ = true;
    noDeadline();  // the form's work is not the client's to hurry; the answer gets its own
    handle();
}

void Connection::handle() {
    Request request{parser_->release(), peer_, local_, secure_};
    head_ = request.message.method() == http::verb::head;
    version_ = request.message.version();
    // A transfer coding that does not end in chunked leaves the body's end unknown: what follows
    // cannot be told apart from a next request, so the connection ends here.
    if (request.message.count(http::field::transfer_encoding) && !request.message.chunked())
        return send(errorResponse(http::status::bad_request, version_, false,
                                  "the transfer coding must end in chunked"));
    Routed routed = server_.router.route(std::move(request));
    if (routed.answer) return send(std::move(*routed.answer));
    if (routed.session) return onSession(*routed.session, std::move(routed.work), routed.atOnce);
    onWorker(std::move(routed.work));
}

void Connection::send(Response res) {
    if (head_) {
        // HEAD: the headers a GET would get, without its body.
        const auto length = res.body().size();
        res.body().clear();
        if (res.has_content_length()) res.content_length(length);
    }
    response_ = std::make_shared<Response>(std::move(res));
    deadlineIn(server_.options.idleTimeout);
    onStream([this](auto& stream) {
        http::async_write(stream, *response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec || self->response_->need_eof()) return self->closeNow();
            self->response_.reset();
            self->read();
        });
    });
}

void Connection::sendLater(Response res) {
    asio::post(executor_,
               [self = shared_from_this(), r = std::make_shared<Response>(std::move(res))]() mutable {
                   self->send(std::move(*r));
               });
}

// Work for a worker thread: a failure outside the form's own handlers (memory running out) costs
// this request an answer of 503, never the worker.
void Connection::onWorker(std::function<Response()> work) {
    asio::post(server_.workers->get_executor(), [self = shared_from_this(), work = std::move(work)] {
        try {
            self->sendLater(work());
        } catch (const std::exception& e) {
            try {
                self->sendLater(
                    errorResponse(http::status::service_unavailable, self->version_, false, e.what()));
            } catch (...) {
                self->close();
            }
        }
    });
}

// A request of a session's form. When the session is free and an I/O thread may spare itself, it
// runs here, on the connection's strand, and its reply is written at once: no hand-off to a
// worker and back. Otherwise it waits its turn on the worker pool. A failure outside the form's
// own handlers costs this request an answer of 503, as on a worker.
void Connection::onSession(const Session& session, std::function<Response()> work,
                           const std::function<bool()>& atOnce) {
    // Past the I/O threads kept free of form code, only work its form answers at once may still
    // run here; either way it is counted, so stop() waits for it.
    const bool mayRunHere = server_.enterFormOnIoThread();
    const bool counted = mayRunHere || (atOnce && server_.enterFormOnIoThread(false));
    session.queue->submit(
        [self = shared_from_this(), work = std::move(work)](bool here) {
            auto reply = [&](Response res) {
                if (here) return self->send(std::move(res));
                self->sendLater(std::move(res));
            };
            try {
                reply(work());
            } catch (const std::exception& e) {
                try {
                    reply(errorResponse(http::status::service_unavailable, self->version_, false, e.what()));
                } catch (...) {
                    self->close();
                }
            }
        },
        mayRunHere, counted ? &atOnce : nullptr);
    if (counted) server_.leaveFormOnIoThread();
}

// Over TLS too the end is the TCP one: every answer carries its length, so a close without TLS's
// own closing message loses nothing, and a client that never read it holds nothing.
void Connection::closeNow() {
    beast::error_code ec;
    lowest().shutdown(tcp::socket::shutdown_send, ec);
    lowest().close(ec);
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

// Every read and write has a deadline; connections past it are taken out of the table under its
// lock and closed outside it.
void ServerCore::sweepDeadlines() {
    std::vector<std::shared_ptr<Connection>> expired;
    const auto now = Clock::now();
    {
        std::lock_guard lock(mutex);
        for (auto& [ptr, weak] : connections)
            if (ptr->pastDeadline(now))
                if (auto c = weak.lock()) expired.push_back(std::move(c));
    }
    for (auto& c : expired) c->closeIfPastDeadline();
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

}  // namespace web::detail
