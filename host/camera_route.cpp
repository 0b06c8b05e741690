/*
 * Sets up the camera address in order of dependency: the settings, the keeper of reads, the
 * endpoint, then a thread that prunes its pictures. The handler given to the server shares
 * ownership of the endpoint and the thread, so the caller has nothing to hold.
 */
#include "host/camera_route.h"

#include "common/paths.h"
#include "park/camera_endpoint.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace host {

namespace {

// Pictures are pruned with the reads; this prunes them on a clock as well, so their retention
// holds on days without reads. Lives as long as the camera address does.
class PictureSchedule {
  public:
    explicit PictureSchedule(std::shared_ptr<park::CameraEndpoint> endpoint)
        : thread_([endpoint = std::move(endpoint)](const std::stop_token& stop) {
              std::mutex mutex;
              std::condition_variable_any wake;
              // The first pruning comes at once, before any waiting, so a program restarted often
              // still prunes.
              do {
                  endpoint->prune_pictures();
                  std::unique_lock lock(mutex);
                  // The predicate stays false, so only the hour or a stop request ends the wait.
                  // The stop token matters at destruction: jthread requests a stop and joins,
                  // which could otherwise block for up to an hour.
                  wake.wait_for(lock, stop, std::chrono::hours(1), [] { return false; });
              } while (!stop.stop_requested());
          }) {}

  private:
    std::jthread thread_;
};

}  // namespace

int add_camera_route(web::Server& server, const QString& programFile) {
    const QString folder = program_folder(programFile);
    QStringList problems;
    park::CameraSettings settings =
        park::read_camera_settings(folder + QStringLiteral("cameras.ini"), &problems);
    for (const QString& p : problems) std::fprintf(stderr, "ornis_park: cameras.ini: %s\n", qPrintable(p));
    // Counted before settings is moved into the endpoint.
    const int cameras = int(settings.cameras.size());
    if (cameras == 0) return 0;
    const auto log = [](const QString& line) { std::fprintf(stderr, "ornis_park: %s\n", qPrintable(line)); };
    auto keeper =
        std::make_shared<park::CameraReadKeeper>(park::CameraReadKeeper::installation(programFile), log);
    auto endpoint = std::make_shared<park::CameraEndpoint>(
        std::move(settings), folder + QStringLiteral("camera-pictures"), park::CameraGates::shared(), log,
        std::move(keeper));
    auto schedule = std::make_shared<PictureSchedule>(endpoint);
    // The handler never uses schedule; capturing it keeps the pruning thread running after this
    // function returns.
    server.addPostRoute(park::CameraEndpoint::kPrefix, park::CameraEndpoint::kBodyLimit,
                        [endpoint, schedule](const web::PostRequest& r) { return endpoint->handle(r); });
    return cameras;
}

}  // namespace host
