#pragma once
// The kiosk server's HTTPS as settings.ini's [Https] asks: none, the certificate the site named,
// or one the program makes for itself on first start and keeps beside its settings.

#include "platform/web/server.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace host {

struct HttpsSetup {
    std::optional<web::TlsOptions> tls;  // none: plain HTTP only
    // The program's own certificate, served for the tablets to install; empty for a named one.
    std::string own_certificate;
    QStringList lines;  // for the host window and the log: what is served, never the key
};

// Where the program's own certificate is served, for a tablet to fetch and trust.
inline constexpr const char* kOwnCertificatePath = "/$/ornis-park.crt";

// `names` are the host names and addresses the certificate of the program's own must cover.
// Throws with a message for the operator when the settings or the certificate cannot be used.
HttpsSetup https_setup(const QString& programFile, const std::vector<std::string>& names);

}  // namespace host
