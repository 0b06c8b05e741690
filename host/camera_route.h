#pragma once
// Plate cameras on the kiosk's server: the camera address is served only when cameras.ini beside
// the program lists cameras, so an installation without cameras serves exactly what it did.

#include "platform/web/server.h"

#include <QString>

namespace host {

// Adds POST /$/camera/<id> to the server when cameras are configured; returns how many are.
int add_camera_route(web::Server& server, const QString& programFile);

}  // namespace host
