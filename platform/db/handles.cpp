/*
 * Keeps the process-wide atomic count that handles raise on taking an object and lower on giving
 * it up.
 */
#include "platform/db/handles.h"

namespace db::detail {

namespace ending {
std::atomic<int>& liveCount() {
    static std::atomic<int> count{0};
    return count;
}
}  // namespace ending

int liveHandles() {
    return ending::liveCount().load();
}

}  // namespace db::detail
