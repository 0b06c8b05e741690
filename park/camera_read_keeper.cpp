#include "park/camera_read_keeper.h"

#include "park/camera_reads_table.h"
#include "park/session_settings.h"

namespace park {

CameraReadKeeper::CameraReadKeeper(Opener open, Log log) : open_(std::move(open)), log_(std::move(log)) {}

CameraReadKeeper::Opener CameraReadKeeper::installation(const QString& programFile) {
    return [programFile] {
        SessionSettings installation;
        installation.program_file = programFile;
        installation.find_folders();
        installation.choose_database(installation.settings_ini());
        installation.open_connection();
        return std::move(installation.edatabase);
    };
}

void CameraReadKeeper::problem(const QString& line) {
    // Once per spell of trouble: a camera posting every second must not fill the log.
    if (failing_) return;
    failing_ = true;
    if (log_) log_(line);
}

db::Connection* CameraReadKeeper::ready() {
    if (table_ == Table::Missing) return nullptr;
    try {
        if (!connection_) connection_ = open_();
        if (table_ == Table::Unknown) {
            const bool present =
                camera_reads::ensure_table(*connection_, [this](const QString& why) { problem(why); });
            table_ = present ? Table::Present : Table::Missing;
        }
    } catch (const std::exception& e) {
        connection_.reset();
        problem(QStringLiteral("camera reads are not kept for now: ") + QString::fromStdString(e.what()));
        return nullptr;
    }
    return table_ == Table::Present ? connection_.get() : nullptr;
}

std::int64_t CameraReadKeeper::keep(const QString& gate, const GateRead& car, const QString& picture) {
    std::lock_guard lock(mutex_);
    db::Connection* database = ready();
    if (!database) return 0;
    camera_reads::NewRead read;
    read.at = QDateTime::currentDateTime();
    read.camera = car.camera;
    read.gate = gate;
    read.direction = car.direction;
    read.plate = car.plate;
    read.confidence = car.confidence;
    read.picture = picture;
    try {
        std::int64_t id = car.read_id;
        if (id != 0)
            camera_reads::repeat(*database, id, read);
        else
            id = camera_reads::add(*database, read);
        failing_ = false;
        return id;
    } catch (const std::exception& e) {
        problem(QStringLiteral("a camera read was not kept: ") + QString::fromStdString(e.what()));
        return car.read_id;
    }
}

void CameraReadKeeper::forget_pictures(const QDateTime& before, const std::vector<QString>& removed) {
    std::lock_guard lock(mutex_);
    db::Connection* database = ready();
    if (!database) return;
    try {
        camera_reads::forget_pictures(*database, before, removed);
    } catch (const std::exception& e) {
        problem(QStringLiteral("removed camera pictures are still named in the reads: ") +
                QString::fromStdString(e.what()));
    }
}

}  // namespace park
