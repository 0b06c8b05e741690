/*
 * Turns a camera's POST into a car at a gate. handle() finds the camera by the id in the path,
 * then checks its secret, its rate and the body in that order, and each failure leaves through
 * refuse(). An accepted read with a plate has its picture stored, is posted to the gates and, with
 * a keeper, gets its database row. mutex_ guards the rate buckets, while keeping_ makes posting a
 * car and recording its row one step.
 */
#include "park/camera_endpoint.h"

#include "park/camera_read.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace park {

namespace {

// Equal texts take the same time to compare whatever their first difference.
bool same_secret(const std::string& given, const QString& secret) {
    // The loop runs over the given text and wraps around the expected one, so a difference in
    // length has to be noted first: "abab" against "ab" matches at every wrapped position. The
    // max() avoids a division by zero when the expected text is empty.
    const std::string expected = secret.toStdString();
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        diff |=
            static_cast<unsigned char>(given[i] ^ expected[i % std::max<std::size_t>(1, expected.size())]);
    return diff == 0;
}

std::string json_text(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// A small JPEG for the kiosk page; the picture kept on disk stays whole.
QByteArray thumbnail_of(const QByteArray& picture) {
    // An empty or undecodable picture gives an empty thumbnail, and the read still counts. A
    // 1280x720 picture becomes 320x180; one of 320 or less keeps its size but is encoded again.
    if (picture.isEmpty()) return {};
    QImage image;
    if (!image.loadFromData(picture)) return {};
    if (image.width() > 320) image = image.scaledToWidth(320, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 70);
    return out;
}

// Bursts of NEW/UPDATE events are normal: a camera may send this many at once.
constexpr double kBurst = 20;

}  // namespace

// pictures_ is built from settings_, not from the moved-from parameter, so settings_ must stay
// declared before it. The megabytes are widened before multiplying because 2048 MB in bytes
// already exceeds a 32-bit int. gates is held by reference and must outlive the endpoint.
CameraEndpoint::CameraEndpoint(CameraSettings settings, const QString& pictureFolder, CameraGates& gates,
                               std::function<void(const QString&)> log,
                               std::shared_ptr<CameraReadKeeper> keeper)
    : settings_(std::move(settings)),
      pictures_(pictureFolder, settings_.picture_days, qint64(settings_.picture_megabytes) * 1024 * 1024),
      gates_(gates),
      log_(std::move(log)),
      keeper_(std::move(keeper)) {}

void CameraEndpoint::prune_pictures() {
    const PrunedPictures pruned = pictures_.prune(QDate::currentDate());
    if (keeper_) keeper_->forget_pictures(pruned.before, pruned.removed);
}

bool CameraEndpoint::allowed(const CameraConfig& camera, const web::PostRequest& request) const {
    // A header token as recognition services send it, or HTTP Basic as cameras offer it (the
    // secret as the password, any user name).
    const std::string authorization = request.header("authorization");
    // Matches the scheme name in either case and requires at least one character after its space.
    // The first scheme that matches decides alone; x-camera-token is looked at only when none
    // does.
    const auto scheme = [&](std::string_view name) {
        return authorization.size() > name.size() &&
               std::equal(name.begin(), name.end(), authorization.begin(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    };
    if (scheme("Bearer ")) return same_secret(authorization.substr(7), camera.secret);
    if (scheme("Token ")) return same_secret(authorization.substr(6), camera.secret);
    if (scheme("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(authorization.substr(6)));
        // Split at the first colon, so the password may contain colons itself: "cam:a:b" gives
        // "a:b".
        const qsizetype colon = pair.indexOf(':');
        return colon >= 0 && same_secret(pair.mid(colon + 1).toStdString(), camera.secret);
    }
    const std::string token = request.header("x-camera-token");
    return !token.empty() && same_secret(token, camera.secret);
}

// A token bucket per camera: a new one starts full at kBurst, refills with elapsed time and pays
// one token per read. At 60 reads a minute an empty bucket holds 0.5 after half a second, which is
// refused, but the fraction stays and another half second admits a read. Called after allowed(),
// so posts with a wrong secret neither spend a camera's tokens nor create buckets.
bool CameraEndpoint::withinRate(const QString& camera) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    Bucket& b = buckets_[camera];
    if (b.at == std::chrono::steady_clock::time_point{}) b.tokens = kBurst;
    const double perSecond = settings_.reads_per_minute / 60.0;
    b.tokens = std::min(kBurst, b.tokens + std::chrono::duration<double>(now - b.at).count() * perSecond);
    b.at = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// The reason goes both to the log and back to the sender, so it must not contain the secret.
web::PostReply CameraEndpoint::refuse(int status, const QString& camera, const web::PostRequest& request,
                                      const QString& why) {
    if (log_)
        log_(QStringLiteral("camera %1 from %2: %3 %4")
                 .arg(camera, QString::fromStdString(request.peer), QString::number(status), why));
    return {status, json_text({{QStringLiteral("error"), why}})};
}

web::PostReply CameraEndpoint::handle(const web::PostRequest& request) {
    // The min() keeps substr from throwing on a target shorter than the prefix; the id is then
    // empty. "/$/camera/north" gives "north".
    const QString id = QString::fromStdString(
        request.target.substr(std::min(request.target.size(), std::string(kPrefix).size())));
    const CameraConfig* camera = settings_.camera(id);
    // The id as logged: only a configured one, so a stranger's path never reaches the log.
    if (!camera) return refuse(404, QStringLiteral("?"), request, QStringLiteral("no such camera"));
    if (!allowed(*camera, request))
        return refuse(401, id, request, QStringLiteral("wrong or missing secret"));
    if (!withinRate(id)) return refuse(429, id, request, QStringLiteral("too many reads"));
    CameraRead read;
    try {
        read = parse_camera_read(request.body, request.header("content-type"));
    } catch (const BadCameraRead& e) {
        return refuse(400, id, request, QString::fromStdString(e.what()));
    }
    // Services post when they saw no plate too, and drop an address that does not answer 200.
    if (read.plate.isEmpty())
        return {200, json_text({{QStringLiteral("ignored"), QStringLiteral("no plate")}})};

    GateRead car;
    car.camera = id;
    car.direction = camera->direction;
    car.plate = read.plate;
    car.confidence = read.confidence;
    car.candidates = read.candidates;
    car.arrived = std::chrono::steady_clock::now();
    // A read without a valid time of its own gets the arrival time.
    car.time = read.time.isValid() ? read.time.toLocalTime() : QDateTime::currentDateTime();
    car.thumbnail = thumbnail_of(read.picture);
    const QDateTime now = QDateTime::currentDateTime();
    const QString picture = pictures_.keep(read.picture, id, now);
    GateRead kept;
    if (!keeper_) {
        kept = gates_.post(camera->gate, std::move(car), std::chrono::seconds(settings_.repeat_seconds));
    } else {
        std::lock_guard lock(keeping_);
        // The car reaches its gate's pages first; its row follows.
        kept = gates_.post(camera->gate, std::move(car), std::chrono::seconds(settings_.repeat_seconds));
        // Until this row's id is set on the car, a repeat would copy read_id 0 from it and look
        // like a car without a row; keeping_ therefore spans all three calls.
        const std::int64_t row = keeper_->keep(camera->gate, kept, picture);
        // A first read arrives with 0, so a new row 41 is stored on the car. A repeat already
        // carries 41 and needs no update when keep() returns the same.
        if (row != kept.read_id) gates_.set_read_id(camera->gate, kept.car, row);
    }
    // The pruning runs with or without a keeper; only telling the rows depends on one.
    if (const auto pruned = pictures_.prune_if_due(now.date()); pruned && keeper_)
        keeper_->forget_pictures(pruned->before, pruned->removed);
    return {200, json_text({{QStringLiteral("car"), QString::number(kept.car)},
                            {QStringLiteral("version"), kept.version}})};
}

}  // namespace park
