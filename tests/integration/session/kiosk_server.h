#pragma once
// A kiosk web server in the test process on a free loopback port: every page a session of its
// own on the installation the test made.

#include "park/Unit2.h"

#include "platform/web/server.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace session_test {

class KioskServer {
  public:
    explicit KioskServer(const QString& programFile) {
        web::ServerOptions o;
        o.address = "127.0.0.1";
        o.port = 0;
        server_ = std::make_unique<web::Server>(
            o, [programFile] { return std::make_unique<park::Tmainpark>(programFile); });
        server_->start();
    }
    uint16_t port() const { return server_->port(); }

  private:
    std::unique_ptr<web::Server> server_;
};

}  // namespace session_test
