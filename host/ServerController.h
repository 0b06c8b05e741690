#pragma once
// The web server's fixed settings and the creation of each new browser session.

#include "park/Unit2.h"

#include "host/UserSessionUnit.h"
#include "platform/web/server.h"

#include <QString>

#include <map>
#include <memory>
#include <string>

namespace host {

// Fixed values of the server. ORNIS_PARK_PORT and ORNIS_PARK_SESSION_TIMEOUT (seconds) override
// the port and the session timeout, for tests only. The server answers only to this computer's
// names and addresses, "localhost", and the names listed in ORNIS_PARK_HOSTS. ORNIS_PARK_MAX_PAGES
// and ORNIS_PARK_MAX_PAGES_PER_ADDRESS set the caps on open pages (in all, per browser address).
// options() also raises the process's descriptor limit as far as it may go.
struct TIWServerController {
    static constexpr int Port = 8888;
    static constexpr int SessionTimeout = 10;  // minutes
    static constexpr const char* AppName = "Zevezivir";
    static constexpr const char* Description = "Ornis park";
    static constexpr const char* DisplayName = "Ornis park - Kelvo systems";

    static web::ServerOptions options();
};

// One session's form: the kiosk form, carrying the session's data object.
class SessionForm : public park::Tmainpark {
  public:
    SessionForm(std::unique_ptr<TIWUserSession> data, const QString& programFile)
        : park::Tmainpark(programFile), data_(std::move(data)) {}

  private:
    std::unique_ptr<TIWUserSession> data_;
};

// New session: an empty data object, then the kiosk form whose creation runs the session start.
std::unique_ptr<web::Form> IWServerControllerBaseNewSession(const QString& programFile);

// The pages the server serves: the kiosk at its start page, the office page beside it.
std::map<std::string, web::FormFactory> server_pages(const web::ServerOptions& options,
                                                     const QString& programFile);

}  // namespace host
