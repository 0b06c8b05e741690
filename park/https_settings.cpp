/*
 * Reads the Https section of the settings file into one value, applying defaults and resolving
 * paths, and throws instead of returning a combination the server could not use. The two checks
 * run last because each compares two settings that must both be read first.
 */
#include "park/https_settings.h"

#include "common/ini_utf8.h"
#include "common/kelvotools.h"
#include "park/settings_values.h"

#include <QDir>
#include <QFileInfo>

namespace park {

HttpsSettings read_https_settings(const QString& settings_file, const QString& base_folder) {
    const QString section = QStringLiteral("Https");
    const QString file = QFileInfo(settings_file).fileName();
    // The fallback replaces only a lookup that yields nothing. Trimming comes after it, so an
    // entry of blanks ends up empty.
    auto value = [&](const char* key, const QString& fallback) {
        return ini_utf8::ini_lookup(settings_file, section, QString::fromLatin1(key))
            .value_or(fallback)
            .trimmed();
    };
    // An empty name returns early: resolved, it would become the base folder and pass for a named
    // file in the pair check below. With base /srv/park, certs/a.pem becomes
    // /srv/park/certs/a.pem, while an absolute path keeps its place.
    auto path = [&](const char* key) {
        QString named = value(key, QString());
        if (named.isEmpty()) return named;
        return QDir::cleanPath(QDir(base_folder).absoluteFilePath(named));
    };
    HttpsSettings s;
    s.enabled = yes_no(value("enabled", QStringLiteral("0")), file, QStringLiteral("Https/enabled"));
    s.plain_http = yes_no(value("plain_http", QStringLiteral("1")), file, QStringLiteral("Https/plain_http"));
    s.certificate = path("certificate");
    s.key = path("key");
    s.own_folder = QDir::cleanPath(base_folder + QStringLiteral("/https"));
    if (s.certificate.isEmpty() != s.key.isEmpty())
        throw ConversionError(
            QStringLiteral("the certificate and its key are named together or not at all (%1, Https)")
                .arg(file)
                .toStdString());
    // Refusing plain HTTP with nothing else to serve would leave the kiosk unreachable.
    if (!s.enabled && !s.plain_http)
        throw ConversionError(
            QStringLiteral("plain_http=0 needs enabled=1: the kiosk would serve nothing (%1, Https)")
                .arg(file)
                .toStdString());
    return s;
}

}  // namespace park
