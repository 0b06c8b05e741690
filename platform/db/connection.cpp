#include "platform/db/database.h"
#include "platform/db/messages.h"
#include "platform/db/opening.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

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

// The process-wide write turn (WaitPolicy::takeTurn).
std::timed_mutex& writeTurn() {
    static std::timed_mutex turn;
    return turn;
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

constexpr size_t kStatementCacheSize = 128;

}  // namespace

struct Connection::Impl {
    const detail::Client* client = nullptr;
    ConnectParams connectParams;
    // Declared in the order they depend on each other, so they also go in the right order.
    detail::AttachmentHandle attachment;
    TransactionHandle reader;
    std::unordered_map<QString, detail::StatementHandle> statements;
    std::function<void(const QString&, const Params&)> monitor;

    ~Impl() { close(); }

    void attach() { attachment = detail::attachDatabase(*client, connectParams); }

    // Forget everything that belonged to an attachment the server no longer knows.
    void drop() {
        for (auto& [sql, s] : statements) s.abandon();
        statements.clear();
        reader.abandon();
        attachment.abandon();
    }

    void close() {
        if (!attachment) return;
        try {
            for (auto& [sql, s] : statements) s.reset();
            statements.clear();
            if (reader) reader.commit();
            attachment.detach();
        } catch (const Error&) {
            drop();
        }
    }

    void ensureAttached() {
        if (!attachment) attach();
    }

    template <class F>
    auto guarded(F&& f) {
        try {
            return f();
        } catch (const Error& e) {
            if (e.isConnectionLost()) drop();
            throw;
        }
    }

    TransactionHandle startTransaction(const TransactionOptions& options) {
        return detail::startTransaction(*client, attachment.get(), options);
    }

    ITransaction* readTransaction() {
        if (!reader) reader = startTransaction(TransactionOptions::reading());
        return reader.get();
    }

    IStatement* prepare(const QString& sql) {
        if (auto found = statements.find(sql); found != statements.end()) return found->second.get();
        if (statements.size() >= kStatementCacheSize) statements.clear();
        ITransaction* tra = readTransaction();
        detail::StatementHandle s = call(*client, [&](ThrowStatusWrapper* st) {
            return detail::StatementHandle(*client,
                                           attachment->prepare(st, tra, 0, sql.toUtf8().constData(), 3,
                                                               IStatement::PREPARE_PREFETCH_METADATA));
        });
        return statements.emplace(sql, std::move(s)).first->second.get();
    }

    static bool isSelect(unsigned type) {
        return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    }

    unsigned typeOf(IStatement* s) {
        return call(*client, [&](ThrowStatusWrapper* st) { return s->getType(st); });
    }

    // Runs a prepared statement in a transaction; fills rows and the affected-row count.
    Result run(IStatement* s, const Params& params, ITransaction* tra, int& affected) {
        detail::InputMessage in;
        detail::buildInput(*client, s, params, in, attachment.get(), tra);
        detail::OutputLayout layout;
        const detail::Ref<Firebird::IMessageMetadata> outMeta(
            *client, call(*client, [&](ThrowStatusWrapper* st) { return s->getOutputMetadata(st); }));
        detail::readLayout(*client, outMeta.get(), layout);

        Result result;
        result.columns = *layout.names;
        std::vector<unsigned char> buffer(std::max(layout.length, 1u));
        unsigned char* inBuffer = in.meta ? in.buffer.data() : nullptr;
        const unsigned type = typeOf(s);
        if (isSelect(type)) {
            detail::CursorHandle cursor = call(*client, [&](ThrowStatusWrapper* st) {
                return detail::CursorHandle(
                    *client, s->openCursor(st, tra, in.meta.get(), inBuffer, outMeta.get(), 0));
            });
            while (call(*client, [&](ThrowStatusWrapper* st) {
                       return cursor->fetchNext(st, buffer.data());
                   }) == Firebird::IStatus::RESULT_OK) {
                result.rows.push_back(detail::readRow(*client, layout, buffer.data(), attachment.get(), tra));
            }
            cursor.close();
            affected = static_cast<int>(result.rows.size());
        } else {
            const bool returns = !layout.types.empty();
            call(*client, [&](ThrowStatusWrapper* st) {
                s->execute(st, tra, in.meta.get(), inBuffer, returns ? outMeta.get() : nullptr,
                           returns ? buffer.data() : nullptr);
            });
            if (returns)
                result.rows.push_back(detail::readRow(*client, layout, buffer.data(), attachment.get(), tra));
            affected = static_cast<int>(
                call(*client, [&](ThrowStatusWrapper* st) { return s->getAffectedRecords(st); }));
        }
        return result;
    }

    // Firebird 3 reports a lock wait that ran out with the same codes as an update conflict
    // (deadlock, update conflict, concurrent transaction N). What tells them apart is whether N
    // is still active: then the row is still held, and the error is marked as a lock time-out.
    // When the monitoring tables cannot say, it stays a conflict; the total wait still bounds it.
    // `waited` is how long the failing statement ran, `lockWait` the transaction's lock time-out.
    void tellHeldRow(Error& e, std::chrono::milliseconds waited, std::chrono::seconds lockWait) {
        if (!e.isUpdateConflict() || e.otherTransaction <= 0) return;
        // The engine looks at lock waits about once a second, so a wait that ran out took at least
        // the time-out less that second. Anything quicker is a conflict or a deadlock whose other
        // side is still alive (it goes on once this one rolls back): worth repeating.
        if (waited + std::chrono::milliseconds(1100) < lockWait) return;
        try {
            TransactionHandle look = startTransaction(TransactionOptions::reading());
            int affected = 0;
            // A transaction is listed while it lives, whether running a statement or not.
            const Result r = run(prepare(QStringLiteral("select count(*) as active from mon$transactions "
                                                        "where mon$transaction_id = ?")),
                                 {e.otherTransaction}, look.get(), affected);
            look.commit();
            if (!r.rows.empty() && r.rows.front().toInt(QStringLiteral("active")) > 0)
                e.codes.push_back(isc_lock_timeout);
        } catch (const Error&) {
        }
    }

    // One statement on its own: selects in the standing reader, the rest committed at once.
    Result autoCommitted(const QString& sql, const Params& params, int& affected) {
        if (monitor) monitor(sql, params);
        return guarded([&] {
            ensureAttached();
            IStatement* s = prepare(sql);
            if (isSelect(typeOf(s)) && typeOf(s) != isc_info_sql_stmt_select_for_upd) {
                return run(s, params, readTransaction(), affected);
            }
            TransactionHandle tra = startTransaction(TransactionOptions::writing(WaitPolicy{}.lockTimeout));
            const auto began = Clock::now();
            try {
                Result r = run(s, params, tra.get(), affected);
                tra.commit();
                return r;
            } catch (Error& e) {
                tellHeldRow(e, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began),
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
    Transaction(Connection::Impl& impl, ITransaction* tra, const WaitPolicy& policy, int& repeats,
                Clock::time_point deadline, std::chrono::seconds lockWait)
        : impl_(impl),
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
            return impl_.run(impl_.prepare(sql), params, tra_, affected);
        } catch (Error& e) {
            impl_.tellHeldRow(e, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began),
                              lockWait_);
            throw;
        }
    }

    Connection::Impl& impl_;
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
    std::unique_ptr<Connection> c(new Connection());
    c->impl_->client = &detail::loadClient(params.library);
    c->impl_->connectParams = params;
    c->impl_->attach();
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
    std::unique_lock<std::timed_mutex> turn(writeTurn(), std::defer_lock);
    if (policy.takeTurn && !turn.try_lock_until(deadline))
        throw Busy("The database is busy: the other writes of this program did not finish within " +
                   waitedText(waited()));
    int repeats = 0;
    for (;;) {
        impl_->guarded([&] { impl_->ensureAttached(); });
        const std::chrono::seconds lockWait = lockWaitWithin(policy, deadline);
        TransactionHandle tra =
            impl_->guarded([&] { return impl_->startTransaction(TransactionOptions::writing(lockWait)); });
        Transaction executor(*impl_, tra.get(), policy, repeats, deadline, lockWait);
        try {
            work(executor);
            tra.commit();
            return;
        } catch (const Error& e) {
            tra.reset();  // rolled back before the attachment may be let go
            if (e.isConnectionLost()) impl_->drop();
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
