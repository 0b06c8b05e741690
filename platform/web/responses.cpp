/*
 * Builds each reply as a complete message, headers and length included. errorResponse wraps its
 * text in an object for jsonResponse, which serializes it for makeResponse; the router hands the
 * text from fillPage to makeResponse itself. The common headers are therefore set in one place,
 * and nothing is kept between calls.
 */
#include "responses.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wtsan"
#include <boost/json/serialize.hpp>
#pragma GCC diagnostic pop

namespace web {

std::string_view runtimeFile(std::string_view name);  // generated from runtime/

namespace detail {

namespace {

// One pass over the input, so the ampersand of an escape just written is not escaped again: a<b
// becomes a&lt;b. Both quote marks are covered, so a value cannot end a quoted attribute.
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

}  // namespace

std::string fillPage(const std::string& title, const std::string& session, const std::string& start,
                     const std::string& error) {
    std::string page(runtimeFile("page.html"));
    auto put = [&](std::string_view key, const std::string& value) {
        // The search resumes behind the inserted value; from pos again, a title of {{TITLE}} would
        // be replaced forever.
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
    // A page carries its session id, so a stored copy would bring back an old session.
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    // No page of this server may be shown inside another site's page.
    res.set("Content-Security-Policy", "frame-ancestors 'none'");
    // For browsers that do not know frame-ancestors.
    res.set("X-Frame-Options", "DENY");
    res.keep_alive(keepAlive);
    res.body() = std::move(body);
    // Takes Content-Length from the body, so it must follow the body's assignment.
    res.prepare_payload();
    return res;
}

Response jsonResponse(http::status status, unsigned version, bool keepAlive,
                      const boost::json::object& body) {
    return makeResponse(status, version, keepAlive, "application/json; charset=utf-8",
                        boost::json::serialize(body));
}

Response errorResponse(http::status status, unsigned version, bool keepAlive, const std::string& message,
                       bool ended) {
    boost::json::object o{{"error", message}};
    // The key is left out, not sent as false, while the session lives.
    if (ended) o["ended"] = true;
    return jsonResponse(status, version, keepAlive, o);
}

}  // namespace detail
}  // namespace web
