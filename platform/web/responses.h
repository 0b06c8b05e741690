#pragma once
// The answers the server writes: its own headers on every one, JSON for the page's requests and
// the runtime's start page filled in for a page load.

// Boost quietened as in session_queue.h: gcc warns from inside these system headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/object.hpp>
#pragma GCC diagnostic pop

#include <string>
#include <string_view>

namespace web::detail {

namespace http = boost::beast::http;
using Response = http::response<http::string_body>;

Response makeResponse(http::status status, unsigned version, bool keepAlive, const std::string& contentType,
                      std::string body);
Response jsonResponse(http::status status, unsigned version, bool keepAlive, const boost::json::object& body);
// {"error": message}, with "ended": true when the page's session is gone.
Response errorResponse(http::status status, unsigned version, bool keepAlive, const std::string& message,
                       bool ended = false);
// The start page with its title, session, start address and start error put in, each escaped.
std::string fillPage(const std::string& title, const std::string& session, const std::string& start,
                     const std::string& error);

}  // namespace web::detail
