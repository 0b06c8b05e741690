#include "park/camera_pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace park {

namespace {

constexpr auto kPruneEvery = std::chrono::minutes(10);

}  // namespace

CameraPictures::CameraPictures(QString folder, int days, qint64 capBytes)
    : folder_(std::move(folder)), days_(days), capBytes_(capBytes) {}

QString CameraPictures::keep(const QByteArray& picture, const QString& camera, const QDateTime& at) {
    if (picture.isEmpty() || days_ <= 0 || capBytes_ <= 0) return {};
    std::lock_guard lock(mutex_);
    const QString day = folder_ + QLatin1Char('/') + at.date().toString(QStringLiteral("yyyy-MM-dd"));
    QDir().mkpath(day);
    const bool png = picture.startsWith("\x89PNG");
    // No plate in the name: the name is seen by whoever lists the folder.
    QString path =
        day + QLatin1Char('/') + at.toString(QStringLiteral("HHmmss-zzz")) + QLatin1Char('_') + camera;
    for (int n = 1; QFileInfo::exists(path + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"))); ++n)
        path = path.section(QLatin1Char('~'), 0, 0) + QLatin1Char('~') + QString::number(n);
    path += png ? QStringLiteral(".png") : QStringLiteral(".jpg");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size()) return {};
    written_ += picture.size();
    return QFileInfo(path).absoluteFilePath();
}

std::optional<PrunedPictures> CameraPictures::prune_if_due(const QDate& today) {
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (lastPrune_ != std::chrono::steady_clock::time_point{} && now - lastPrune_ < kPruneEvery &&
            written_ <= capBytes_ / 10)
            return std::nullopt;
    }
    return prune(today);
}

PrunedPictures CameraPictures::prune(const QDate& today) {
    std::lock_guard lock(mutex_);
    lastPrune_ = std::chrono::steady_clock::now();
    written_ = 0;
    // Day folders are named by the day their pictures arrived: the oldest kept is days_ - 1 back.
    PrunedPictures pruned{QDateTime(today.addDays(1 - std::max(days_, 0)), QTime(0, 0)), {}};
    QDir root(folder_);
    struct File {
        QString path;
        QDateTime modified;
        qint64 size;
    };
    std::vector<File> files;
    qint64 total = 0;
    for (const QFileInfo& dayFolder : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDate day = QDate::fromString(dayFolder.fileName(), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid()) continue;  // not one of ours
        if (day.daysTo(today) >= days_) {
            QDir(dayFolder.absoluteFilePath()).removeRecursively();
            continue;
        }
        for (const QFileInfo& f : QDir(dayFolder.absoluteFilePath()).entryInfoList(QDir::Files)) {
            files.push_back({f.absoluteFilePath(), f.lastModified(), f.size()});
            total += f.size();
        }
    }
    std::sort(files.begin(), files.end(),
              [](const File& a, const File& b) { return a.modified < b.modified; });
    for (const File& f : files) {
        if (total <= capBytes_) break;
        if (QFile::remove(f.path)) {
            total -= f.size;
            pruned.removed.push_back(f.path);
        }
    }
    return pruned;
}

}  // namespace park
