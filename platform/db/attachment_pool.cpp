/*
 * Keeps attachments for reuse, handing out the one returned last and attaching anew only when none
 * is idle. Each new attachment carries the loss count of its time; a loss raises the count and
 * empties the idle list, so that list only ever holds attachments of the current count. The pool's
 * mutex guards just the list and the count, and slow attaching and detaching run outside it.
 */
#include "platform/db/attachment_pool.h"

#include "platform/db/attachment.h"
#include "platform/db/client.h"

#include <map>

namespace db {

QString targetKey(const ConnectParams& p) {
    // The null separator keeps neighbouring fields apart: user "ab" with password "c" must not
    // equal "a" with "bc".
    return QStringList{p.library, p.host, QString::number(p.port), p.file, p.user, p.password, p.charset}
        .join(QChar(0));
}

std::shared_ptr<AttachmentPool> AttachmentPool::shared(const ConnectParams& params) {
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<AttachmentPool>> pools;
    std::lock_guard lock(mutex);
    std::weak_ptr<AttachmentPool>& slot = pools[targetKey(params)];
    if (auto pool = slot.lock()) return pool;
    // Pools no longer in use leave their keys behind; clear them while here.
    std::erase_if(pools, [](const auto& entry) { return entry.second.expired(); });
    auto pool = std::make_shared<AttachmentPool>(params, kSharedIdle);
    // Looked up afresh because the sweep also erased the expired entry that slot refers to.
    pools[targetKey(params)] = pool;
    return pool;
}

AttachmentPool::AttachmentPool(const ConnectParams& params, std::size_t maxIdle)
    : client_(&detail::loadClient(params.library)), params_(params), maxIdle_(maxIdle) {}

AttachmentPool::~AttachmentPool() = default;

std::unique_ptr<detail::Attachment> AttachmentPool::take() {
    unsigned long epoch = 0;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto a = std::move(idle_.back());
            idle_.pop_back();
            return a;
        }
        // Read before attaching, so a loss reported meanwhile makes the new attachment outdated.
        epoch = epoch_;
    }
    auto a = std::make_unique<detail::Attachment>(*client_, params_);
    a->epoch = epoch;
    return a;
}

void AttachmentPool::giveBack(std::unique_ptr<detail::Attachment> attachment) {
    if (!attachment) return;
    if (attachment->lost) {
        attachment->drop();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Taken at count 0 and returned after a loss made it 1, an attachment is detached even if
        // there is room.
        if (attachment->epoch == epoch_ && idle_.size() < maxIdle_) {
            idle_.push_back(std::move(attachment));
            return;
        }
    }
    attachment.reset();  // detached outside the lock
}

void AttachmentPool::lost() {
    std::vector<std::unique_ptr<detail::Attachment>> gone;
    {
        std::lock_guard lock(mutex_);
        ++epoch_;
        gone.swap(idle_);
    }
    // They may well be alive (one attachment ended by another program): detach what answers.
    gone.clear();
}

std::size_t AttachmentPool::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

}  // namespace db
