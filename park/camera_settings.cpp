#include "park/camera_settings.h"

#include <QFile>
#include <QUrlQuery>

#include <algorithm>

namespace park {

const CameraConfig* CameraSettings::camera(const QString& id) const {
    for (const CameraConfig& c : cameras)
        if (c.id == id) return &c;
    return nullptr;
}

bool CameraSettings::has_gate(const QString& gate) const {
    if (gate_addresses.contains(gate)) return true;
    for (const CameraConfig& c : cameras)
        if (c.gate == gate) return true;
    return false;
}

CameraSettings read_camera_settings(const QString& file, QStringList* problems) {
    CameraSettings settings;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return settings;
    auto problem = [&](const QString& text) {
        if (problems) problems->append(text);
    };
    std::vector<CameraConfig> found;
    QString section;
    for (const QString& raw : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (section.startsWith(QLatin1String("camera "), Qt::CaseInsensitive))
                found.push_back(CameraConfig{section.mid(7).trimmed(), {}, {}, {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (section.startsWith(QLatin1String("camera "), Qt::CaseInsensitive)) {
            CameraConfig& c = found.back();
            if (key == QLatin1String("direction")) c.direction = value.toLower();
            if (key == QLatin1String("gate")) c.gate = value;
            if (key == QLatin1String("secret")) c.secret = value;
        } else if (section.startsWith(QLatin1String("gate "), Qt::CaseInsensitive)) {
            if (key == QLatin1String("addresses")) {
                QStringList& list = settings.gate_addresses[section.mid(5).trimmed()];
                for (const QString& a : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    list << a.trimmed();
            }
        } else if (section.compare(QLatin1String("reads"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok || number < 0) {
                problem(QStringLiteral("[reads] %1=%2 is not a number").arg(key, value));
                continue;
            }
            if (key == QLatin1String("low_confidence"))
                settings.low_confidence = number > 1 ? number / 100 : number;
            if (key == QLatin1String("repeat_seconds")) settings.repeat_seconds = int(number);
            if (key == QLatin1String("reads_per_minute"))
                settings.reads_per_minute = std::max(1, int(number));
            if (key == QLatin1String("picture_days")) settings.picture_days = int(number);
            if (key == QLatin1String("picture_megabytes")) settings.picture_megabytes = int(number);
        }
    }
    for (CameraConfig& c : found) {
        const bool direction = c.direction == QLatin1String("in") || c.direction == QLatin1String("out");
        // Ids are path segments: plain letters, digits, "-" and "_" only.
        bool plainId = !c.id.isEmpty();
        for (QChar ch : c.id)
            plainId = plainId && (ch.isLetterOrNumber() || ch == QLatin1Char('-') || ch == QLatin1Char('_'));
        if (!plainId || c.gate.isEmpty() || c.secret.isEmpty() || !direction) {
            problem(QStringLiteral("[camera %1] needs a plain id, direction=in|out, gate= and secret=")
                        .arg(c.id));
            continue;
        }
        if (settings.camera(c.id)) {
            problem(QStringLiteral("[camera %1] is listed twice").arg(c.id));
            continue;
        }
        settings.cameras.push_back(std::move(c));
    }
    return settings;
}

QString gate_of_page(const CameraSettings& settings, const QString& startQuery, const QString& address) {
    const QString asked = QUrlQuery(startQuery).queryItemValue(QStringLiteral("gate"), QUrl::FullyDecoded);
    if (!asked.isEmpty()) return settings.has_gate(asked) ? asked : QString();
    for (const auto& [gate, addresses] : settings.gate_addresses)
        if (!address.isEmpty() && addresses.contains(address)) return gate;
    return {};
}

}  // namespace park
