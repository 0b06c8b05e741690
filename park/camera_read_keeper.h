#pragma once
// Keeps each camera read in the database as it arrives (camera_reads_table.h), on a connection of
// its own. A database that lacks the table and cannot take it, or is away, costs the cameras
// nothing: the reads still reach the gates, and the log says once why they are not kept.

#include "park/camera_gates.h"
#include "platform/db/database.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace park {

class CameraReadKeeper {
  public:
    using Opener = std::function<std::unique_ptr<db::Connection>()>;
    using Log = std::function<void(const QString&)>;

    // open: the installation's database, opened when the first read arrives (and again after it
    // failed); log: lines for whoever looks after the installation (never a secret).
    CameraReadKeeper(Opener open, Log log);
    // The database the pages of programFile use, found as every page finds it.
    static Opener installation(const QString& programFile);

    // Keeps the car as the gate holds it after a read: a new row for its first read, its row
    // updated for a repeat. Returns the row's id; 0 when the read is not kept.
    std::int64_t keep(const QString& gate, const GateRead& car, const QString& picture);
    // Rows read before `before`, or naming one of `removed`, lose their picture reference.
    void forget_pictures(const QDateTime& before, const std::vector<QString>& removed);

  private:
    // The connection with the table in place; null when reads are not kept now.
    db::Connection* ready();
    void problem(const QString& line);

    Opener open_;
    Log log_;
    std::mutex mutex_;
    std::unique_ptr<db::Connection> connection_;
    enum class Table { Unknown, Present, Missing } table_ = Table::Unknown;
    bool failing_ = false;  // a problem was logged and nothing has been kept since
};

}  // namespace park
