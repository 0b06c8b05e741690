#include "http_client.h"

// Asio's type-erased executors run through pointers that gcc cannot prove non-null once inlined,
// and its reference counts use fences that ThreadSanitizer does not model (see
// tests/sanitizers/tsan.supp); gcc reports both from inside these system headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>
#pragma GCC diagnostic pop

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace webtest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The socket must be open before it can be bound, and bound before it connects; port 0 lets the
// system choose the source port. A failure throws, and the returned socket still depends on the
// caller's io_context, which has to outlive it.
tcp::socket connect(asio::io_context& ioc, uint16_t port, const std::string& from = "") {
    tcp::socket s(ioc);
    s.open(tcp::v4());
    if (!from.empty()) s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    return s;
}

// The limit holds for each single recv on the descriptor, and a later call replaces it. Zero
// seconds would mean no limit at all.
void receiveTimeout(int fd, int seconds) {
    timeval limit{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// The body limit and the skip flag only count if set before the read. Without skip, a HEAD answer
// that announces Content-Length: 120 would leave the parser waiting for 120 bytes that never come.
// The buffer belongs to the caller because a read may already take in the start of the next
// response.
Reply readReply(tcp::socket& s, beast::flat_buffer& buffer, bool head, beast::error_code& ec) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(head);
    http::read(s, buffer, parser, ec);
    Reply r;
    if (ec) return r;
    auto& res = parser.get();
    r.status = res.result_int();
    r.body = res.body();
    r.contentType = std::string(res[http::field::content_type]);
    r.setCookie = std::string(res[http::field::set_cookie]);
    // A repeated header keeps its last value here, while the lookups above return the first: with
    // two Set-Cookie lines, setCookie holds the first and headers["set-cookie"] the second. The
    // cast to unsigned char matters because tolower is undefined for negative values.
    for (const auto& f : res) {
        std::string name(f.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers[name] = std::string(f.value());
    }
    return r;
}

// For connections that carry one answer: bytes read beyond it go with the local buffer, and the
// error survives only as status 0.
Reply readReply(tcp::socket& s) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    return readReply(s, buffer, false, ec);
}

}  // namespace

// Both a body that does not parse, such as "{", and one that parses to something else, such as
// "[1]", give an empty object.
boost::json::object Reply::json() const {
    boost::system::error_code ec;
    auto v = boost::json::parse(body, ec);
    if (ec || !v.is_object()) return {};
    return v.as_object();
}

// The extra headers are set after Host and replace it if they name it again.
Reply send(uint16_t port, const Request& request) {
    asio::io_context ioc;
    auto s = connect(ioc, port, request.from);
    http::request<http::string_body> req{http::string_to_verb(request.method), request.target, 11};
    if (!request.host.empty()) req.set(http::field::host, request.host);
    for (const auto& [name, value] : request.headers) req.set(name, value);
    if (!request.body.empty()) {
        if (req.find(http::field::content_type) == req.end())
            req.set(http::field::content_type, "application/json");
        req.body() = request.body;
    }
    // Derives the length header from the body, so it has to follow the body's assignment.
    req.prepare_payload();
    http::write(s, req);
    return readReply(s);
}

// With heads = 2 the replies at index 0 and 1 are read without a body and the rest with one. The
// loop ends at the first error, and that error decides `closed`: a close between responses counts,
// one in the middle of a response does not.
std::vector<Reply> exchange(uint16_t port, const std::string& bytes, int heads, bool* closed) {
    asio::io_context ioc;
    auto s = connect(ioc, port);
    receiveTimeout(s.native_handle(), 10);
    beast::error_code ec;
    asio::write(s, asio::buffer(bytes), ec);
    std::vector<Reply> replies;
    beast::flat_buffer buffer;
    for (;;) {
        Reply r = readReply(s, buffer, static_cast<int>(replies.size()) < heads, ec);
        if (ec) break;
        replies.push_back(std::move(r));
    }
    if (closed)
        *closed =
            ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset;
    return replies;
}

Reply get(uint16_t port, const std::string& target) {
    asio::io_context ioc;
    auto s = connect(ioc, port);
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(s, req);
    return readReply(s);
}

Reply post(uint16_t port, const std::string& target, const std::string& body) {
    asio::io_context ioc;
    auto s = connect(ioc, port);
    http::request<http::string_body> req{http::verb::post, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    req.prepare_payload();
    http::write(s, req);
    return readReply(s);
}

Reply raw(uint16_t port, const std::string& bytes) {
    asio::io_context ioc;
    auto s = connect(ioc, port);
    beast::error_code ec;
    asio::write(s, asio::buffer(bytes), ec);  // the server may answer and close before all is sent
    return readReply(s);
}

// Any answered byte, even of an error response, makes this false.
bool closedAfterIdle(uint16_t port, const std::string& bytes) {
    asio::io_context ioc;
    auto s = connect(ioc, port);
    asio::write(s, asio::buffer(bytes));
    // A server that never closes fails the check after half a minute instead of hanging it.
    timeval limit{30, 0};
    setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char c;
    beast::error_code ec;
    // Blocks until the server acts: it either answers or closes.
    asio::read(s, asio::buffer(&c, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
}

HeldConnection::HeldConnection(uint16_t port, const std::string& from, const std::string& bytes) {
    asio::io_context ioc;
    auto s = connect(ioc, port, from);
    beast::error_code ec;  // a refused connection may be closed already
    asio::write(s, asio::buffer(bytes), ec);
    // Releasing the descriptor keeps it open when the socket and its io_context end with this
    // constructor.
    fd_ = s.release();
}

void HeldConnection::write(const std::string& bytes) {
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

HeldConnection::~HeldConnection() {
    // A moved-from object holds -1 and has nothing to close.
    if (fd_ >= 0) ::close(fd_);
}

// Peeking leaves a waiting byte in place for received(). A result of 0 means closed and 1 means
// data is waiting; only "would block" means open and silent.
bool HeldConnection::stillOpen() {
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

std::string HeldConnection::received(int seconds) {
    receiveTimeout(fd_, seconds);
    std::string out;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Ends on a close, an error or the time limit alike, keeping what has arrived so far.
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace webtest
