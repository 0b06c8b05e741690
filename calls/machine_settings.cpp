/*
 * Works out which devices and code page this machine uses. An environment variable, where one is
 * consulted, comes before the "machine" section of tapi.ini, and built-in values come last.
 */
#include "calls/machine_settings.h"

#include "common/ini_lines.h"

#include <QDir>
#include <QFileInfo>

namespace calls {

namespace {

// A missing key and a blank value both come back empty, so callers need one test for "not set".
QString setting(const QString& tapi_ini, const QString& key) {
    return ini_lines::ini_lookup(tapi_ini, machine_section(), key).value_or(QString()).trimmed();
}

// Resolves links, so a symbolic link to /dev/ttyUSB0 compares equal to that path. A path that does
// not exist has no canonical form and is only tidied: "/dev//ttyS0" becomes "/dev/ttyS0".
QString same_device_key(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

}  // namespace

QString machine_section() {
    return QStringLiteral("machine");
}

QStringList named_modems(const QString& tapi_ini) {
    const QString listed = qEnvironmentVariable("RINGWATCH_MODEMS");
    // Split at the platform's path list separator, ":" on Linux, whereas the ini value below uses
    // commas.
    if (!listed.isEmpty()) return listed.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& path : setting(tapi_ini, QStringLiteral("modems")).split(QLatin1Char(','))) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty()) out << trimmed;
    }
    return out;
}

QString com_port_path(const QString& tapi_ini, int n) {
    const QString pattern = qEnvironmentVariable("RINGWATCH_COM_DEVICE");
    if (!pattern.isEmpty()) return QString(pattern).replace(QLatin1String("%1"), QString::number(n));
    const QString named = setting(tapi_ini, QStringLiteral("com%1").arg(n));
    if (!named.isEmpty()) return named;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(n);
#else
    // Linux numbers these ports from zero, so COM3 is /dev/ttyS2; n must be at least 1.
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

QString code_page_setting(const QString& tapi_ini) {
    const QString named = setting(tapi_ini, QStringLiteral("codepage"));
    return named.isEmpty() ? QStringLiteral("1253") : named;
}

// Removes the box's own port from the modems, comparing resolved paths and keeping the order.
// Removed entries are appended to dropped, which may be null and is not cleared first.
QStringList line_modems(const QStringList& named, const QString& box_port, QStringList* dropped) {
    if (box_port.isEmpty()) return named;
    const QString box = same_device_key(box_port);
    QStringList out;
    for (const QString& path : named) {
        if (same_device_key(path) == box) {
            if (dropped) *dropped << path;
            continue;
        }
        out << path;
    }
    return out;
}

}  // namespace calls
