#include "http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>

#include <sys/socket.h>
#include <sys/time.h>

namespace webtest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

tcp::socket connect(asio::io_context& ioc, uint16_t port) {
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    return s;
}

Reply readReply(tcp::socket& s) {
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    beast::error_code ec;
    http::read(s, buffer, parser, ec);
    Reply r;
    if (ec) return r;
    auto& res = parser.get();
    r.status = res.result_int();
    r.body = res.body();
    r.contentType = std::string(res[http::field::content_type]);
    r.setCookie = std::string(res[http::field::set_cookie]);
    return r;
}

}  // namespace

boost::json::object Reply::json() const {
    boost::system::error_code ec;
    auto v = boost::json::parse(body, ec);
    if (ec || !v.is_object()) return {};
    return v.as_object();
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

}  // namespace webtest
