#include "host_check.h"

#include "ascii.h"

#include <algorithm>
#include <cctype>

namespace web::detail {

namespace {

bool allDigits(std::string_view s) {
    return !s.empty() && s.size() <= 5 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Splits "host[:port]" into its lower-case host and its port text ("" when none). False when
// the value is malformed.
bool splitAuthority(std::string_view value, std::string& host, std::string& port) {
    host.clear();
    port.clear();
    if (value.empty()) return false;
    std::string_view rest;
    if (value.front() == '[') {
        const auto close = value.find(']');
        if (close == std::string_view::npos) return false;
        host = asciiLower(value.substr(0, close + 1));
        rest = value.substr(close + 1);
    } else {
        const auto colon = value.find(':');
        host = asciiLower(value.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : value.substr(colon);
    }
    if (!rest.empty()) {
        if (rest.front() != ':' || !allDigits(rest.substr(1))) return false;
        port = std::string(rest.substr(1));
    }
    if (host.size() > 1 && host.back() == '.') host.pop_back();
    if (host.empty()) return false;
    // Names and addresses only: letters, digits, dots, hyphens, and the colons of a bracketed
    // IPv6 address.
    for (unsigned char c : host) {
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']'))
            return false;
    }
    return true;
}

std::string bracketed(std::string_view address) {
    std::string a = asciiLower(address);
    if (a.find(':') != std::string::npos && (a.empty() || a.front() != '[')) a = "[" + a + "]";
    return a;
}

}  // namespace

std::string hostName(std::string_view hostHeader) {
    std::string host, port;
    if (!splitAuthority(hostHeader, host, port)) return {};
    return host;
}

bool hostAllowed(std::string_view hostHeader, const std::vector<std::string>& allowed,
                 std::string_view localAddress) {
    const std::string host = hostName(hostHeader);
    if (host.empty()) return false;
    if (host == "localhost") return true;
    if (!localAddress.empty() && host == bracketed(localAddress)) return true;
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& name) {
        std::string n = bracketed(name);
        if (n.size() > 1 && n.back() == '.') n.pop_back();
        return n == host;
    });
}

bool sameOrigin(std::string_view origin, std::string_view hostHeader, bool secure) {
    // A page's origin is its scheme and Host: http://<Host> on a plain connection, https://<Host>
    // over TLS. "null" (a sandboxed frame, a file) and every other scheme are other origins.
    const std::string_view scheme = secure ? "https://" : "http://";
    const char* defaultPort = secure ? "443" : "80";
    if (!origin.starts_with(scheme)) return false;
    std::string oHost, oPort, hHost, hPort;
    if (!splitAuthority(origin.substr(scheme.size()), oHost, oPort)) return false;
    if (!splitAuthority(hostHeader, hHost, hPort)) return false;
    if (oPort.empty()) oPort = defaultPort;
    if (hPort.empty()) hPort = defaultPort;
    return oHost == hHost && std::stoi(oPort) == std::stoi(hPort);
}

}  // namespace web::detail
