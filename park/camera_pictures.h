#pragma once
// The pictures of camera reads on disk: one folder per day, kept a number of days and within a
// size in all (plates are personal data), the oldest going first.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace park {

// What a pruning removed: every picture taken before `before`, and the files named.
struct PrunedPictures {
    QDateTime before;
    std::vector<QString> removed;
};

class CameraPictures {
  public:
    CameraPictures(QString folder, int days, qint64 capBytes);
    // Writes the picture and returns its path ("" when it could not be written or none are kept).
    QString keep(const QByteArray& picture, const QString& camera, const QDateTime& at);
    // A pruning when one is due: ten minutes after the last, or once a tenth of the cap was
    // written since.
    std::optional<PrunedPictures> prune_if_due(const QDate& today);
    // Removes day folders older than the retention and the oldest files past the size cap.
    PrunedPictures prune(const QDate& today);

  private:
    QString folder_;
    int days_;
    qint64 capBytes_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point lastPrune_{};
    qint64 written_ = 0;  // bytes since the last prune
};

}  // namespace park
