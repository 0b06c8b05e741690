#include "host/ServerController.h"

#include "office/OfficeForm.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QtGlobal>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>

namespace host {

namespace {

// The names and addresses under which browsers of the network reach this computer, and those the
// operator adds in ORNIS_PARK_HOSTS (separated by commas or blanks), e.g. a name given to it in
// the network's DNS.
std::vector<std::string> own_host_names() {
    QStringList names{QHostInfo::localHostName()};
    if (const QString domain = QHostInfo::localDomainName(); !domain.isEmpty())
        names << QHostInfo::localHostName() + QLatin1Char('.') + domain;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        QHostAddress plain = address;
        plain.setScopeId(QString());
        names << plain.toString();
    }
    names << qEnvironmentVariable("ORNIS_PARK_HOSTS")
                 .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    std::vector<std::string> out;
    for (const QString& name : names) {
        if (!name.isEmpty()) out.push_back(name.toLower().toStdString());
    }
    return out;
}

// Descriptors: the soft limit is raised to the hard one; connections keep below what is left
// after the database, log and print files.
std::size_t connections_that_fit(std::size_t wanted) {
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    constexpr rlim_t kReserved = 256;
    if (limit.rlim_cur != RLIM_INFINITY)
        wanted = std::min<std::size_t>(
            wanted, limit.rlim_cur > 2 * kReserved ? limit.rlim_cur - kReserved : limit.rlim_cur / 2);
#endif
    return wanted;
}

}  // namespace

web::ServerOptions TIWServerController::options() {
    web::ServerOptions o;
    o.port = Port;
    o.sessionTimeout = std::chrono::seconds(SessionTimeout * 60);
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ORNIS_PARK_PORT", &ok);
    if (ok && port >= 0 && port <= 65535) o.port = uint16_t(port);
    const int timeout = qEnvironmentVariableIntValue("ORNIS_PARK_SESSION_TIMEOUT", &ok);
    if (ok && timeout > 0) o.sessionTimeout = std::chrono::seconds(timeout);
    o.allowedHosts = own_host_names();
    o.maxConnections = connections_that_fit(o.maxConnections);
    return o;
}

std::unique_ptr<web::Form> IWServerControllerBaseNewSession(const QString& programFile) {
    return std::make_unique<SessionForm>(std::make_unique<TIWUserSession>(), programFile);
}

std::map<std::string, web::FormFactory> server_pages(const web::ServerOptions& options,
                                                     const QString& programFile) {
    return {
        {options.startPath, [programFile] { return IWServerControllerBaseNewSession(programFile); }},
        {office::OfficeForm::kPath,
         [programFile] { return std::make_unique<office::OfficeForm>(programFile); }},
    };
}

}  // namespace host
