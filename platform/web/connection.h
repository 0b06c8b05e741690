#pragma once
// One client connection: reads a request with the configured limits, has the router say what it
// comes to, answers it (running the work on a worker or in the session's turn) and reads the
// next; an idle or stalled connection is closed by the server's sweep of deadlines.

#include "server_core.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#pragma GCC diagnostic pop

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace web::detail {

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // The browser's address as the connection was accepted ("" when it had already gone).
    Connection(ServerCore& server, boost::asio::ip::tcp::socket socket, std::string peer);
    ~Connection();

    const std::string& peerAddress() const { return peer_; }

    // For the total cap: a connection that has not brought a whole request yet, or a kept-alive
    // one idle between requests, gives way to a newer one (the newest is the likeliest to be a
    // real page). When it began waiting, or nothing while a request is read or served.
    std::optional<Clock::time_point> waitingSince() const;
    bool closing = false;  // guarded by the server's mutex

    // Counts the connection for the caps; called with the server's mutex held, by the accept.
    void registerLocked();
    void start();
    void close();
    // The sweep found the connection's deadline passed: it closes on its strand, unless a request
    // or an answer moved the deadline meanwhile.
    bool pastDeadline(Clock::time_point now) const;
    void closeIfPastDeadline();

  private:
    using Socket = boost::asio::ip::tcp::socket;
    using TlsStream = boost::asio::ssl::stream<Socket>;
    // The TCP socket under the connection, whether TLS runs over it or not.
    Socket& lowest();
    // Until when the read or write under way may take; none while the request is being served.
    void deadlineIn(Clock::duration d) { deadline_ = Clock::now() + d; }
    void deadlineAt(Clock::time_point t) { deadline_ = t; }
    void noDeadline() { deadline_ = Clock::time_point::max(); }
    template <class F>
    void onStream(F&& f);  // runs an operation on the stream the requests travel on

    void detect();
    void read();
    void parseBuffered();
    boost::beast::error_code limitBody();
    void readRequest();
    void onRead(boost::beast::error_code ec);
    void handle();
    void send(Response res);
    void sendLater(Response res);  // from a worker: written from the connection's own strand
    void onWorker(std::function<Response()> work);
    void onSession(const Session& session, std::function<Response()> work,
                   const std::function<bool()>& atOnce);
    void closeNow();
    void shutAndClose();  // on the strand: the read or write under way ends with an error

    ServerCore& server_;
    Socket plain_;  // the connection's socket; moved under tls_ once it speaks TLS
    std::optional<TlsStream> tls_;
    const boost::asio::any_io_executor executor_;  // the connection's strand
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<Response> response_;
    std::string peer_;
    std::string local_;
    bool counted_ = false;
    std::atomic<bool> served_{false};  // a request was read on this connection
    const Clock::time_point accepted_ = Clock::now();
    std::atomic<Clock::time_point> idleSince_{};  // kept alive, waiting for the next request
    // Set on the strand, read by the sweep. Per-operation timers would cost every request a timer
    // set and cancelled three times over; a deadline is a store.
    std::atomic<Clock::time_point> deadline_{Clock::time_point::max()};
    bool headRead_ = false;  // the request's head is parsed and its body limited
    bool head_ = false;
    unsigned version_ = 11;  // of the request being answered
    bool secure_ = false;    // the requests arrive over TLS
};

}  // namespace web::detail
