#include "platform/db/attachment.h"
#include "platform/db/attachment_pool.h"
#include "platform/db/database.h"
#include "platform/db/event_watch.h"
#include "platform/db/write_turn.h"

#include <algorithm>

namespace db {

using detail::call;
using Firebird::IAttachment;
using Firebird::IStatement;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

namespace {

using detail::TransactionHandle;
using detail::TransactionOptions;

using Clock = std::chrono::steady_clock;

// Select statements run in one standing read-only read-committed transaction, which the engine
// never has to write down; everything else gets a read-write transaction that waits, bounded by
// the wait policy, for a row another transaction holds.

// The lock wait of a transaction started now: the policy's, shortened to what is left of the
// whole wait (at least the engine's one second).
std::chrono::seconds lockWaitWithin(const WaitPolicy& policy, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
    return std::max(std::chrono::seconds(1), std::min(policy.lockTimeout, left));
}

std::string waitedText(std::chrono::milliseconds waited) {
    return std::to_string((waited.count() + 500) / 1000) + " s";
}

// The error a write ends with when a row stayed held: what waited and for how long, and the
// engine's own codes.
Busy heldRow(const Error& e, std::chrono::milliseconds waited) {
    Busy busy("The database is busy: another transaction holds a row this write needs (gave up after " +
                  waitedText(waited) + "; " + e.what() + ")",
              e.code);
    busy.codes = e.codes;
    busy.otherTransaction = e.otherTransaction;
    return busy;
}

}  // namespace

struct Connection::Impl {
    std::shared_ptr<AttachmentPool> pool;
    std::function<void(const QString&, const Params&)> monitor;
    // The attachment taken for the call under way; a call made inside it (a statement run by
    // the work of a unit of work through the connection) uses the same one.
    std::unique_ptr<detail::Attachment> held;
    int depth = 0;

    // Holds an attachment of the pool for as long as it lives.
    class Lease {
      public:
        explicit Lease(Impl& impl) : impl_(impl) {
            if (impl_.depth == 0) impl_.held = impl_.pool->take();
            ++impl_.depth;
        }
        ~Lease() {
            if (--impl_.depth == 0) impl_.pool->giveBack(std::move(impl_.held));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        detail::Attachment& operator*() const { return *impl_.held; }
        detail::Attachment* operator->() const { return impl_.held.get(); }

      private:
        Impl& impl_;
    };

    // A lost attachment is forgotten when its lease ends, and the pool lets go of the rest.
    template <class F>
    auto guarded(const Lease& lease, F&& f) {
        try {
            return f();
        } catch (const Error& e) {
            if (e.isConnectionLost()) markLost(lease);
            throw;
        }
    }

    void markLost(const Lease& lease) {
        if (!lease->lost) {
            lease->lost = true;
            pool->lost();
        }
    }

    // One statement on its own: selects in the standing reader, the rest committed at once.
    Result autoCommitted(const QString& sql, const Params& params, int& affected) {
        if (monitor) monitor(sql, params);
        const Lease a(*this);
        return guarded(a, [&] {
            IStatement* s = a->prepare(sql);
            if (a->isSelect(a->typeOf(s)) && a->typeOf(s) != isc_info_sql_stmt_select_for_upd) {
                return a->run(s, params, a->readTransaction(), affected);
            }
            TransactionHandle tra =
                a->startTransaction(TransactionOptions::writing(WaitPolicy{}.lockTimeout));
            const auto began = Clock::now();
            try {
                Result r = a->run(s, params, tra.get(), affected);
                tra.commit();
                EventWatch::committed();
                return r;
            } catch (Error& e) {
                a->tellHeldRow(e, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began),
                               WaitPolicy{}.lockTimeout);
                tra.reset();
                if (e.isLockTimeout())
                    throw heldRow(
                        e, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began));
                throw;
            }
        });
    }
};

// The executor of a unit of work: every statement in the one transaction.
class Transaction : public Executor {
  public:
    Transaction(Connection::Impl& impl, detail::Attachment& attachment, ITransaction* tra,
                const WaitPolicy& policy, int& repeats, Clock::time_point deadline,
                std::chrono::seconds lockWait)
        : impl_(impl),
          attachment_(attachment),
          tra_(tra),
          policy_(policy),
          repeats_(repeats),
          deadline_(deadline),
          lockWait_(lockWait) {}

    using Executor::execute;
    using Executor::query;
    Result query(const QString& sql, const Params& params = {}) override {
        int affected = 0;
        return runHere(sql, params, affected);
    }
    int execute(const QString& sql, const Params& params = {}) override {
        int affected = 0;
        runHere(sql, params, affected);
        return affected;
    }
    bool mayRepeat(const Error& e) const override {
        // Every repeat, of a statement or of the whole unit, counts against the same bounds.
        if (!e.isUpdateConflict() || ++repeats_ >= policy_.attempts || Clock::now() >= deadline_)
            return false;
        return true;
    }

  private:
    Result runHere(const QString& sql, const Params& params, int& affected) {
        if (impl_.monitor) impl_.monitor(sql, params);
        const auto began = Clock::now();
        try {
            return attachment_.run(attachment_.prepare(sql), params, tra_, affected);
        } catch (Error& e) {
            attachment_.tellHeldRow(
                e, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began), lockWait_);
            throw;
        }
    }

    Connection::Impl& impl_;
    detail::Attachment& attachment_;
    ITransaction* tra_;
    const WaitPolicy& policy_;
    int& repeats_;
    Clock::time_point deadline_;
    std::chrono::seconds lockWait_;
};

bool Executor::mayRepeat(const Error&) const {
    return false;
}

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

std::unique_ptr<Connection> Connection::open(const ConnectParams& params) {
    // A pool of its own that keeps its one attachment between calls.
    return open(std::make_shared<AttachmentPool>(params, 1));
}

std::unique_ptr<Connection> Connection::open(std::shared_ptr<AttachmentPool> pool) {
    std::unique_ptr<Connection> c(new Connection());
    c->impl_->pool = std::move(pool);
    const Impl::Lease first(*c->impl_);  // the database answers, or open throws
    return c;
}

Result Connection::query(const QString& sql, const Params& params) {
    int affected = 0;
    return impl_->autoCommitted(sql, params, affected);
}

int Connection::execute(const QString& sql, const Params& params) {
    int affected = 0;
    impl_->autoCommitted(sql, params, affected);
    return affected;
}

void Connection::unitOfWork(const std::function<void(Executor&)>& work, const WaitPolicy& policy) {
    const auto began = Clock::now();
    const auto deadline = began + policy.totalWait;
    const auto waited = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    };
    detail::WriteTurn* turn = policy.turn.isEmpty() ? nullptr : &detail::WriteTurn::named(policy.turn);
    if (turn && !turn->take(deadline)) turn = nullptr;
    const detail::TurnHeld held(turn);
    if (!policy.turn.isEmpty() && !turn)
        throw Busy("The database is busy: the other writes of this program did not finish within " +
                   waitedText(waited()));
    int repeats = 0;
    for (;;) {
        // The whole unit, every statement of its transaction, on one attachment.
        const Impl::Lease a(*impl_);
        const std::chrono::seconds lockWait = lockWaitWithin(policy, deadline);
        TransactionHandle tra =
            impl_->guarded(a, [&] { return a->startTransaction(TransactionOptions::writing(lockWait)); });
        Transaction executor(*impl_, *a, tra.get(), policy, repeats, deadline, lockWait);
        try {
            work(executor);
            tra.commit();
            EventWatch::committed();
            return;
        } catch (const Error& e) {
            tra.reset();  // rolled back before the attachment may be let go
            if (e.isConnectionLost()) impl_->markLost(a);
            if (e.isLockTimeout()) throw heldRow(e, waited());
            if (e.isUpdateConflict()) {
                if (executor.mayRepeat(e)) continue;
                Busy busy(
                    "The database is busy: other transactions kept changing the rows this write needs (" +
                        std::to_string(repeats) + " tries in " + waitedText(waited()) + "; " + e.what() + ")",
                    e.code);
                busy.codes = e.codes;
                throw busy;
            }
            throw;
        }
    }
}

QStringList Connection::tableColumns(const QString& table) {
    const Result r = query(QStringLiteral("select trim(rdb$field_name) as name from rdb$relation_fields "
                                          "where rdb$relation_name = ? order by rdb$field_position"),
                           {table});
    QStringList names;
    for (const Row& row : r.rows) names << row.toText(QStringLiteral("NAME"));
    return names;
}

void Connection::setMonitor(std::function<void(const QString& sql, const Params& params)> monitor) {
    impl_->monitor = std::move(monitor);
}

}  // namespace db
