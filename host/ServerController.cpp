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
#include <cstdio>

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

// A cap on pages from the installation's environment: a whole number of pages from 1 up. Anything
// else is refused with a line in the log, and the cap keeps its default.
std::size_t page_cap(const char* name, std::size_t fallback) {
    if (!qEnvironmentVariableIsSet(name)) return fallback;
    constexpr qulonglong kMostPages = 1000000;
    const QString text = qEnvironmentVariable(name);
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (ok && value >= 1 && value <= kMostPages) return std::size_t(value);
    std::fprintf(stderr,
                 "ornis_park: %s=\"%s\" refused: it must be a whole number of pages from 1 to %llu; "
                 "the cap stays %zu\n",
                 name, qPrintable(text), kMostPages, fallback);
    return fallback;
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
    o.maxSessions = page_cap("ORNIS_PARK_MAX_PAGES", o.maxSessions);
    o.maxSessionsPerAddress = page_cap("ORNIS_PARK_MAX_PAGES_PER_ADDRESS", o.maxSessionsPerAddress);
    // An address may fill its own cap at once; past that, one new page a second.
    o.pageBurst = o.maxSessionsPerAddress;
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
