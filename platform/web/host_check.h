#pragma once
// Which Host and Origin values a request may carry. A page loaded under a foreign name (a name
// that a hostile site points at this server) or a POST sent from another site's page is refused,
// so nothing this server shows can be read or driven from elsewhere.

#include <string>
#include <string_view>
#include <vector>

namespace web::detail {

// The host part of a Host header ("name", "name:8888", "[::1]:8888"), lower case, without a
// trailing dot; empty when the value is malformed.
std::string hostName(std::string_view hostHeader);

// True when the Host header names this server: "localhost", one of the allowed names or
// addresses, or the local address the connection reached.
bool hostAllowed(std::string_view hostHeader, const std::vector<std::string>& allowed,
                 std::string_view localAddress);

// True when the Origin header is the origin of the page that the Host header names (same host,
// same port, and the scheme the request came by: https when `secure`, else http).
bool sameOrigin(std::string_view origin, std::string_view hostHeader, bool secure = false);

}  // namespace web::detail
