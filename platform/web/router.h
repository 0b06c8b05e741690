#pragma once
// What each request comes to, knowing no socket: the Host and Origin checks, plain HTTP refused
// where HTTPS is asked for, the runtime's files and static files, page loads, the page's form,
// event and download requests, and the devices' POST routes.

#include "event_pipeline.h"
#include "post_route.h"
#include "responses.h"
#include "server.h"
#include "session_registry.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web::detail {

struct Request {
    http::request<http::string_body> message;
    std::string peer;     // the browser's address
    std::string local;    // the address the connection reached
    bool secure = false;  // it came over TLS
};

// An answer at once, or the work that makes it: on a worker, or in the session's turn when the
// session is named. Work that throws costs its request an answer of 503. atOnce, asked in the
// session's turn: the work needs nothing outside the process (Form::answersAtOnce).
struct Routed {
    std::optional<Response> answer;
    std::function<Response()> work;
    std::shared_ptr<Session> session;
    std::function<bool()> atOnce = {};
};

struct PostRoute {
    std::string prefix;
    std::size_t bodyLimit;
    PostHandler handler;
};

class Router {
  public:
    Router(const ServerOptions& options, std::map<std::string, FormFactory> pages, SessionRegistry& sessions);

    // Before the first request: where new sessions queue their work, and whether plain HTTP is
    // refused (HTTPS only).
    void start(boost::asio::thread_pool::executor_type workers, bool plainRefused);

    Routed route(Request request);

    // The POST route a target falls under, if any (its body limit applies from the head on).
    const PostRoute* postRoute(std::string_view target) const;
    // The largest body any request may bring: the pages' limit or a route's, whichever is more.
    std::size_t largestBodyLimit(std::size_t pagesLimit) const {
        for (const PostRoute& r : postRoutes_) pagesLimit = std::max(pagesLimit, r.bodyLimit);
        return pagesLimit;
    }
    void addPostRoute(PostRoute route) { postRoutes_.push_back(std::move(route)); }
    void addStaticFile(const std::string& path, const std::string& contentType, std::string bytes);

  private:
    std::optional<Response> refuseForeign(const Request& r) const;
    Response refusePlain(const Request& r) const;
    Routed loadPage(const Request& r, const std::string& path);
    Routed postToRoute(Request& r, const PostRoute& route) const;
    Routed download(const Request& r);
    Routed form(const Request& r);
    Routed inSession(const Request& r, const std::string& id, std::function<EventReply(Form&)> handle);
    Routed event(const Request& r);

    struct StaticFile {
        std::string contentType;
        std::string bytes;
    };

    const std::vector<std::string> allowedHosts_;
    const std::uint64_t pageMemoryReserve_;
    const std::map<std::string, FormFactory> pages_;  // start path -> the form of its sessions
    SessionRegistry& sessions_;
    std::optional<boost::asio::thread_pool::executor_type> workers_;
    bool plainRefused_ = false;
    std::vector<PostRoute> postRoutes_;  // fixed before start
    mutable std::mutex filesMutex_;      // static files may be added while serving
    std::map<std::string, StaticFile> staticFiles_;
};

}  // namespace web::detail
