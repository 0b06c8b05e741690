#include "host/ServerController.h"

#include <QtGlobal>

namespace host {

web::ServerOptions TIWServerController::options() {
    web::ServerOptions o;
    o.port = Port;
    o.sessionTimeout = std::chrono::seconds(SessionTimeout * 60);
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ORNIS_PARK_PORT", &ok);
    if (ok && port >= 0 && port <= 65535) o.port = uint16_t(port);
    const int timeout = qEnvironmentVariableIntValue("ORNIS_PARK_SESSION_TIMEOUT", &ok);
    if (ok && timeout > 0) o.sessionTimeout = std::chrono::seconds(timeout);
    return o;
}

std::unique_ptr<web::Form> IWServerControllerBaseNewSession(const QString& programFile) {
    return std::make_unique<SessionForm>(std::make_unique<TIWUserSession>(), programFile);
}

}  // namespace host
