#include "park/parked_list_reads.h"

#include <algorithm>
#include <map>

namespace park {

std::shared_ptr<ParkedListReads> ParkedListReads::shared(const QString& key) {
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<ParkedListReads>> all;
    std::lock_guard lock(mutex);
    if (auto reads = all[key].lock()) return reads;
    // Keys of databases no page uses any more are cleared while here.
    std::erase_if(all, [](const auto& entry) { return entry.second.expired(); });
    auto reads = std::make_shared<ParkedListReads>();
    all[key] = reads;
    return reads;
}

ParkedListReads::Read ParkedListReads::reusable(int atLeast, Clock::time_point notBefore) const {
    std::lock_guard lock(mutex_);
    if (newest_.rows && newest_.generator >= atLeast && newest_.began >= notBefore) return newest_;
    return {};
}

ParkedListReads::Read ParkedListReads::begin(int seen) {
    std::lock_guard lock(mutex_);
    highest_ = std::max(highest_, seen);
    // The time is taken under the lock: every value in highest_ was seen before it.
    return Read{nullptr, highest_, Clock::now()};
}

void ParkedListReads::publish(const Read& read) {
    if (!read.rows) return;
    std::lock_guard lock(mutex_);
    // Values seen only grow, so the read that began last also knew the highest of them.
    if (!newest_.rows || read.began > newest_.began) newest_ = read;
}

}  // namespace park
