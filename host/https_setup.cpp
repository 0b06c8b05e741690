/*
 * Turns the [Https] settings into TLS options for the server and lines for the operator. A
 * certificate named in the settings is passed on by its path; without one, a self-signed
 * certificate is obtained and its public part also loaded for download. Exceptions are not caught
 * here, so they reach the code that starts the server.
 */
#include "host/https_setup.h"

#include "common/paths.h"
#include "park/https_settings.h"
#include "platform/web/self_signed_certificate.h"

#include <QFile>
#include <QHostInfo>

namespace host {

HttpsSetup https_setup(const QString& programFile, const std::vector<std::string>& names) {
    const QString base = base_folder(programFile);
    const park::HttpsSettings settings =
        park::read_https_settings(base + QStringLiteral("settings.ini"), base);
    HttpsSetup setup;
    // With HTTPS off, tls stays empty and no lines are added.
    if (!settings.enabled) return setup;
    web::TlsOptions tls;
    tls.plainHttp = settings.plain_http;
    if (!settings.certificate.isEmpty()) {
        tls.certificateChainFile = settings.certificate.toStdString();
        tls.privateKeyFile = settings.key.toStdString();
        setup.lines << QStringLiteral("HTTPS: certificate ") + settings.certificate;
    } else {
        std::vector<std::string> covered{"localhost", "127.0.0.1", "::1"};
        covered.insert(covered.end(), names.begin(), names.end());
        const auto own = web::ensureSelfSignedCertificate(
            settings.own_folder.toStdString(), "Ornis park " + QHostInfo::localHostName().toStdString(),
            covered);
        tls.certificateChainFile = own.certificateFile;
        tls.privateKeyFile = own.keyFile;
        QFile pem(QString::fromStdString(own.certificateFile));
        // If the file cannot be read, own_certificate stays empty and the caller adds no download
        // address; HTTPS itself is still set up.
        if (pem.open(QIODevice::ReadOnly)) setup.own_certificate = pem.readAll().toStdString();
        setup.lines << (own.made ? QStringLiteral("HTTPS: own certificate made: ")
                                 : QStringLiteral("HTTPS: own certificate: ")) +
                           QString::fromStdString(own.certificateFile);
        setup.lines << QStringLiteral("HTTPS: SHA-256 ") + QString::fromStdString(own.fingerprint);
    }
    setup.lines << (tls.plainHttp ? QStringLiteral("Plain HTTP: served")
                                  : QStringLiteral("Plain HTTP: refused"));
    setup.tls = std::move(tls);
    return setup;
}

}  // namespace host
