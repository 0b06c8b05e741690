#include "park/camera_read.h"

#include "platform/web/form_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <map>

namespace park {

namespace {

bool is_json(const std::string& type) {
    return type.find("json") != std::string::npos;
}
bool is_xml(const std::string& type) {
    return type.find("xml") != std::string::npos;
}
bool is_image(const std::string& type) {
    return type.starts_with("image/");
}

// ISO times as senders write them: "2021-09-29 05:56:13.606935+00:00" too (a blank for the T,
// microseconds, which are cut to milliseconds rather than rounded).
QDateTime time_of(const QString& text) {
    QString s = text.trimmed();
    if (s.size() > 10 && s[10] == QLatin1Char(' ')) s[10] = QLatin1Char('T');
    if (const qsizetype dot = s.indexOf(QLatin1Char('.')); dot > 0) {
        qsizetype end = dot + 1;
        while (end < s.size() && s[end].isDigit()) ++end;
        s = s.left(std::min(end, dot + 4)) + s.mid(end);
    }
    return QDateTime::fromString(s, Qt::ISODateWithMs);
}

// A recognition service's webhook: {"hook": {...}, "data": {"camera_id", "timestamp",
// "results": [{"plate", "score", "candidates": [{"plate", "score"}], "direction"}]}}.
CameraRead from_json(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw BadCameraRead("the JSON cannot be read: " + error.errorString().toStdString());
    const QJsonObject data = doc.object().value(QLatin1String("data")).toObject();
    const QJsonValue results = data.value(QLatin1String("results"));
    if (!results.isArray()) throw BadCameraRead("the JSON has no data.results list");
    CameraRead read;
    read.sender_camera = data.value(QLatin1String("camera_id")).toString();
    read.time = time_of(data.value(QLatin1String("timestamp")).toString());
    // Several plates in one picture: the surest one is this gate's car.
    QJsonObject best;
    for (const auto& r : results.toArray()) {
        const QJsonObject o = r.toObject();
        if (o.value(QLatin1String("plate")).toString().isEmpty()) continue;
        if (best.isEmpty() ||
            o.value(QLatin1String("score")).toDouble() > best.value(QLatin1String("score")).toDouble())
            best = o;
    }
    if (best.isEmpty()) return read;  // a picture without a plate
    read.plate = best.value(QLatin1String("plate")).toString();
    if (best.value(QLatin1String("score")).isDouble())
        read.confidence = best.value(QLatin1String("score")).toDouble();
    const QJsonValue direction = best.value(QLatin1String("direction"));
    read.direction = direction.isDouble() ? QString::number(direction.toInt()) : direction.toString();
    for (const auto& c : best.value(QLatin1String("candidates")).toArray()) {
        const QString plate = c.toObject().value(QLatin1String("plate")).toString();
        if (!plate.isEmpty() && plate != read.plate) read.candidates << plate;
    }
    return read;
}

// An IP camera's ANPR event: <EventNotificationAlert> with <eventType>ANPR</eventType>, its
// <dateTime> and an <ANPR> block (licensePlate, confidenceLevel 0-100, direction and
// pictureInfoList naming the picture parts by fileName and type).
CameraRead from_xml(const QByteArray& bytes, QString* plate_picture, QString* scene_picture) {
    QXmlStreamReader xml(bytes);
    CameraRead read;
    QString eventType, fileName;
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (!root) {
            if (name != QLatin1String("EventNotificationAlert"))
                throw BadCameraRead("the XML is not an EventNotificationAlert");
            root = true;
            continue;
        }
        if (name == QLatin1String("eventType"))
            eventType = xml.readElementText();
        else if (name == QLatin1String("dateTime"))
            read.time = time_of(xml.readElementText());
        else if (name == QLatin1String("licensePlate"))
            read.plate = xml.readElementText().trimmed();
        else if (name == QLatin1String("confidenceLevel")) {
            bool ok = false;
            const double level = xml.readElementText().toDouble(&ok);
            if (ok) read.confidence = level / 100;
        } else if (name == QLatin1String("direction"))
            read.direction = xml.readElementText();
        else if (name == QLatin1String("channelName"))
            read.sender_camera = xml.readElementText();
        else if (name == QLatin1String("fileName"))
            fileName = xml.readElementText();
        else if (name == QLatin1String("type") && !fileName.isEmpty()) {
            const QString type = xml.readElementText();
            if (type == QLatin1String("licensePlatePicture")) *plate_picture = fileName;
            if (type == QLatin1String("detectionPicture")) *scene_picture = fileName;
        }
    }
    if (xml.hasError()) throw BadCameraRead("the XML cannot be read: " + xml.errorString().toStdString());
    if (!root) throw BadCameraRead("the XML is empty");
    if (eventType.compare(QLatin1String("ANPR"), Qt::CaseInsensitive) != 0)
        read.plate.clear();  // not a plate event
    // Cameras write "unknown" when they saw a car but no plate.
    if (read.plate.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0) read.plate.clear();
    return read;
}

CameraRead from_multipart(const std::string& body, const std::string& boundary) {
    std::vector<web::MultipartPart> parts;
    try {
        parts = web::parseMultipart(body, boundary);
    } catch (const web::BadMultipart& e) {
        throw BadCameraRead(std::string("the multipart body cannot be read: ") + e.what());
    }
    const web::MultipartPart* record = nullptr;
    bool xml = false;
    for (const auto& p : parts) {
        const bool named_json = p.name == "json" || is_json(p.contentType);
        const bool named_xml = is_xml(p.contentType) || p.fileName.ends_with(".xml");
        if (!record && (named_json || named_xml)) {
            record = &p;
            xml = named_xml;
        }
    }
    if (!record) throw BadCameraRead("the multipart body has no JSON or XML part");
    CameraRead read;
    QString plate_picture, scene_picture;
    const QByteArray recordBytes = QByteArray::fromStdString(record->body);
    read = xml ? from_xml(recordBytes, &plate_picture, &scene_picture) : from_json(recordBytes);
    // The whole car shows the attendant more than the plate alone; then the plate's crop, then
    // any picture part ("upload" for a recognition service).
    const web::MultipartPart* picture = nullptr;
    for (const QString& wanted : {scene_picture, plate_picture}) {
        for (const auto& p : parts)
            if (!picture && !wanted.isEmpty() &&
                (p.fileName == wanted.toStdString() || p.name == wanted.toStdString()))
                picture = &p;
    }
    for (const auto& p : parts)
        if (!picture && &p != record && (is_image(p.contentType) || p.name == "upload")) picture = &p;
    if (picture) read.picture = QByteArray::fromStdString(picture->body);
    return read;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

CameraRead parse_camera_read(const std::string& body, const std::string& contentType) {
    const std::string type = lower(contentType);
    if (type.starts_with("multipart/")) {
        const std::string boundary = web::multipartBoundary(contentType);
        if (boundary.empty()) throw BadCameraRead("the multipart body names no boundary");
        return from_multipart(body, boundary);
    }
    if (is_json(type)) return from_json(QByteArray::fromStdString(body));
    if (is_xml(type)) {
        QString plate_picture, scene_picture;
        return from_xml(QByteArray::fromStdString(body), &plate_picture, &scene_picture);
    }
    throw BadCameraRead("a read is JSON, XML or multipart/form-data, not \"" + contentType + "\"");
}

}  // namespace park
