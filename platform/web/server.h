#pragma once
// The HTTP server that serves web forms: one session per page load, one request of a session at
// a time, sessions in parallel on a worker pool, I/O on a few threads of its own.

#include "form.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace web {

struct ServerOptions {
    std::string address = "0.0.0.0";
    uint16_t port = 8888;  // 0 picks a free port (tests)
    int ioThreads = 2;
    int workerThreads = 8;
    std::chrono::seconds sessionTimeout{600};
    std::chrono::seconds idleTimeout{60};  // an idle keep-alive connection is closed
    std::size_t bodyLimit = 64 * 1024;
    std::size_t headerLimit = 8 * 1024;
    int backlog = 512;
    std::string startPath = "/$/start";
    // Tests only: the clock that session expiry reads (empty = std::chrono::steady_clock).
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Creates the form of a new session. Runs on a worker thread; may throw (the start page then
// shows the error).
using FormFactory = std::function<std::unique_ptr<Form>()>;

class Server {
  public:
    Server(ServerOptions options, FormFactory factory);
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void start();           // binds and listens; throws std::system_error when the port is taken
    void stop();            // closes the listener and connections, ends every session
    uint16_t port() const;  // the bound port
    std::size_t sessionCount() const;

    // Serves bytes at an absolute path (pictures of the program, e.g. "/img/logo.png").
    void addStaticFile(const std::string& path, const std::string& contentType, std::string bytes);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
