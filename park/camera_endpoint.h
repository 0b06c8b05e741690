#pragma once
// The cameras' address on the kiosk's server: POST /$/camera/<id>. A read is taken only from a
// configured camera with its secret, within the size and rate caps, in a shape it can read; it
// then joins its gate's cars (camera_gates.h), its picture is kept and, with a keeper, the read
// is kept in the database. A refused read changes nothing.

#include "park/camera_gates.h"
#include "park/camera_pictures.h"
#include "park/camera_read_keeper.h"
#include "park/camera_settings.h"
#include "platform/web/post_route.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace park {

class CameraEndpoint {
  public:
    static constexpr const char* kPrefix = "/$/camera/";
    static constexpr std::size_t kBodyLimit = 2 * 1024 * 1024;  // the picture included

    // pictureFolder: where pictures are kept; log: one line per refused read (never a secret);
    // keeper: where reads are kept (none: reads are not kept).
    CameraEndpoint(CameraSettings settings, const QString& pictureFolder, CameraGates& gates,
                   std::function<void(const QString&)> log, std::shared_ptr<CameraReadKeeper> keeper = {});
    web::PostReply handle(const web::PostRequest& request);
    // Pictures past their retention or the size cap removed, and their rows told so. Runs with
    // the reads now and then, and on the program's own schedule so it holds without reads too.
    void prune_pictures();

  private:
    bool allowed(const CameraConfig& camera, const web::PostRequest& request) const;
    bool withinRate(const QString& camera);
    web::PostReply refuse(int status, const QString& camera, const web::PostRequest& request,
                          const QString& why);

    const CameraSettings settings_;
    CameraPictures pictures_;
    CameraGates& gates_;
    std::function<void(const QString&)> log_;
    std::mutex mutex_;  // the rate buckets
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point at{};
    };
    std::map<QString, Bucket> buckets_;
    std::shared_ptr<CameraReadKeeper> keeper_;
    // A car's reads in turn: its first read has its row before a repeat looks for it.
    std::mutex keeping_;
};

}  // namespace park
