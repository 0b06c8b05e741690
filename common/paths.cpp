#include "common/paths.h"

#include "common/ini_utf8.h"
#include "common/kelvotools.h"

#include <QFileInfo>

namespace {

QString folder_without_slash(const QString& programFile) {
    QString folder = QFileInfo(programFile).absolutePath();
    while (folder.endsWith(QChar('/'))) folder.chop(1);
    return folder;
}

QString program_name(const QString& programFile) {
    return QFileInfo(programFile).completeBaseName();
}

// Removes the first occurrence of part that ends a folder name: "/ornis_park" takes the folder
// ornis_park but leaves ornis_park_data alone, so an installation never moves to a made-up path.
void remove_first(QString& text, const QString& part, const QString& replacement = QString()) {
    for (qsizetype at = text.indexOf(part, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(part, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + part.size();
        if (part.endsWith(QChar('/')) || end == text.size() || text.at(end) == QChar('/')) {
            text.replace(at, part.size(), replacement);
            return;
        }
    }
}

#ifdef _WIN32
// "C:\dbs\main.fdb" already has one ':' of its own.
constexpr int kLocalFields = 2;
#else
constexpr int kLocalFields = 1;
#endif

}  // namespace

QString program_folder(const QString& programFile) {
    return folder_without_slash(programFile) + QChar('/');
}

QString base_folder(const QString& programFile) {
    QString folder = folder_without_slash(programFile);
    remove_first(folder, QStringLiteral("/mobile"));
    remove_first(folder, QChar('/') + program_name(programFile));
    return folder + QChar('/');
}

QString language_file(const QString& programFile) {
    QString folder = folder_without_slash(programFile);
    // Only a "mobile" folder with a further level below it is left out here.
    remove_first(folder, QStringLiteral("/mobile/"), QStringLiteral("/"));
    remove_first(folder, QChar('/') + program_name(programFile));
    const QString base = folder + QChar('/');
    const QString code = ini_utf8::ini_value(base + QStringLiteral("settings.ini"), QStringLiteral("General"),
                                             QStringLiteral("language"), 1, QStringLiteral("el"));
    return base + QStringLiteral("language/") + code + QChar('/') + program_name(programFile) +
           QStringLiteral(".lng");
}

QString db_file(const QString& location) {
    if (count_fields(location, QChar(':')) <= kLocalFields) return location;
#ifdef _WIN32
    return field_of(location, 2, QChar(':')) + QChar(':') + field_of(location, 3, QChar(':'));
#else
    return location.mid(location.indexOf(QChar(':')) + 1);
#endif
}

QString db_host(const QString& location, const QString& defaultHost) {
    const bool remote = count_fields(location, QChar(':')) > kLocalFields;
    QString host = remote ? field_of(location, 1, QChar(':')) : defaultHost;
#ifdef _WIN32
    const qsizetype slash = location.indexOf(QChar('/'));
    if (slash >= 0) host = location.left(slash);
#else
    // Only the host part can carry "/port": a local path's slashes are its folders.
    const qsizetype slash = remote ? host.indexOf(QChar('/')) : -1;
    if (slash >= 0) host = host.left(slash);
#endif
    return host;
}

int db_port(const QString& location, int defaultPort) {
    if (count_fields(location, QChar(':')) <= 1) return defaultPort;
    const QString host = field_of(location, 1, QChar(':'));
    const qsizetype slash = host.indexOf(QChar('/'));
    if (slash < 0) return defaultPort;
    return text_to_int(field_of(host.mid(slash + 1), 1, QChar('/')));
}
