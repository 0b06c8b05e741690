#pragma once
// The HTTP server that serves web forms: one session per page load, one request of a session at
// a time, sessions in parallel on a worker pool, I/O on a few threads of its own.

#include "form.h"
#include "post_route.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace web {

// HTTPS on the server's own port: each connection's first bytes tell whether it speaks TLS or
// plain HTTP, so one address serves both and a page moves over by changing its scheme.
struct TlsOptions {
    std::string certificateChainFile;  // PEM: the server's certificate, then any intermediates
    std::string privateKeyFile;        // PEM: its private key
    // False: a plain request for a page is sent to the same address under https, every other
    // plain request is refused; nothing a plain connection brings reaches a form or a route.
    bool plainHttp = true;
};

struct ServerOptions {
    std::string address = "0.0.0.0";
    uint16_t port = 8888;  // 0 picks a free port (tests)
    int ioThreads = 2;
    int workerThreads = 8;
    std::chrono::seconds sessionTimeout{600};
    // An idle keep-alive connection is closed: a page that ticks reuses its connection long before,
    // and a browser opens a new one when it needs one.
    std::chrono::seconds idleTimeout{15};
    // A request must arrive whole within this time from its first byte (a new connection's first
    // request from the connection's start), so stalled clients give their descriptors back.
    std::chrono::seconds requestTimeout{10};
    std::size_t bodyLimit = 64 * 1024;
    std::size_t headerLimit = 8 * 1024;
    int backlog = 512;
    std::string startPath = "/$/start";

    // Pages (sessions) per browser address and in all. A page past a cap ends the least recently
    // used page that has not signed in and is not in use (of the same address, or of any for the
    // total); when there is none, the new one is refused. A new page is also refused while
    // less memory than pageMemoryReserve is left to the process.
    std::size_t maxSessions = 128;
    std::size_t maxSessionsPerAddress = 16;
    // A page that made a request within this time (a click, a key, a tick) is in use and is not
    // ended for a new one: a flood of new pages cannot end a page while its user types.
    std::chrono::seconds pageInUse{10};
    // New pages per address: up to pageBurst at once, then one per pageInterval; past that a
    // new page is refused for a moment.
    std::size_t pageBurst = 16;
    std::chrono::milliseconds pageInterval{1000};
    std::uint64_t pageMemoryReserve = 64ull << 20;
    // Open connections per browser address and in all; a connection past a cap is answered 503
    // and closed as it is accepted.
    std::size_t maxConnections = 256;
    std::size_t maxConnectionsPerAddress = 32;

    // Host names and addresses this server answers to, besides "localhost" and the address a
    // connection reached. Empty: any Host is served (tests); with a list, a request under another
    // Host is refused. A POST whose Origin is not the page's own is refused either way.
    std::vector<std::string> allowedHosts;
    // None: plain HTTP only. With it, start() loads the certificate and key and throws when they
    // cannot be used, so a server asked to be private never runs in clear instead.
    std::optional<TlsOptions> tls;
    // Tests only: the clock that session expiry reads (empty = std::chrono::steady_clock).
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Creates the form of a new session. Runs on a worker thread; may throw (the start page then
// shows the error).
using FormFactory = std::function<std::unique_ptr<Form>()>;

class Server {
  public:
    // One page: the factory's form at options.startPath.
    Server(ServerOptions options, FormFactory factory);
    // Several pages: each start path ("/$/start", ...) makes a session of its own form. A page's
    // sessions restart at the path that made them.
    Server(ServerOptions options, std::map<std::string, FormFactory> pages);
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void start();           // binds and listens; throws std::system_error when the port is taken
    void stop();            // closes the listener and connections, ends every session
    uint16_t port() const;  // the bound port
    std::size_t sessionCount() const;

    // Serves bytes at an absolute path (pictures of the program, e.g. "/img/logo.png").
    void addStaticFile(const std::string& path, const std::string& contentType, std::string bytes);
    // Answers POSTs to paths under the prefix (e.g. "/$/camera/") with the handler, taking bodies
    // up to bodyLimit. Call before start().
    void addPostRoute(const std::string& prefix, std::size_t bodyLimit, PostHandler handler);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
