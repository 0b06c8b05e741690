#pragma once
// Attachments shared by the connections of one database: a connection takes one for a
// statement or a unit of work and gives it back, so idle connections hold none. A bounded
// number is kept idle; a lost attachment is dropped, and so are the others of its time.

#include "platform/db/database.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace db {

namespace detail {
struct Attachment;
struct Client;
}  // namespace detail

class AttachmentPool {
  public:
    // How many idle attachments a shared pool keeps: enough for the statements a program
    // runs at once; a busier moment attaches more and detaches them as they come back.
    static constexpr std::size_t kSharedIdle = 8;

    // The pool of these parameters that the process's connections share, made on first use;
    // it lasts while a connection or caller holds it.
    static std::shared_ptr<AttachmentPool> shared(const ConnectParams& params);

    AttachmentPool(const ConnectParams& params, std::size_t maxIdle);  // loads the client; throws Error
    ~AttachmentPool();
    AttachmentPool(const AttachmentPool&) = delete;
    AttachmentPool& operator=(const AttachmentPool&) = delete;

    // An idle attachment, or a new one; throws Error when the database cannot be attached.
    std::unique_ptr<detail::Attachment> take();
    // Kept for the next taker unless it was lost, was taken before a loss, or the pool holds
    // maxIdle already; otherwise detached (or, when lost, forgotten).
    void giveBack(std::unique_ptr<detail::Attachment> attachment);
    // An attachment lost its server: the idle ones, attached before, are let go too, and those
    // out now are not taken back.
    void lost();

    std::size_t idleCount() const;

  private:
    const detail::Client* client_;
    ConnectParams params_;
    std::size_t maxIdle_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<detail::Attachment>> idle_;
    unsigned long epoch_ = 0;  // losses so far
};

}  // namespace db
