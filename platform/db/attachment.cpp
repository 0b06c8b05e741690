#include "platform/db/attachment.h"

#include "platform/db/messages.h"

#include <algorithm>

namespace db::detail {

using Firebird::IStatement;
using Firebird::ITransaction;
using Firebird::ThrowStatusWrapper;

namespace {
constexpr size_t kStatementCacheSize = 128;
}

Attachment::Attachment(const Client& c, const ConnectParams& params)
    : client(&c), attachment(attachDatabase(c, params)) {}

void Attachment::drop() {
    for (auto& [sql, s] : statements) s.abandon();
    statements.clear();
    reader.abandon();
    attachment.abandon();
}

void Attachment::close() {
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

TransactionHandle Attachment::startTransaction(const TransactionOptions& options) {
    return detail::startTransaction(*client, attachment.get(), options);
}

ITransaction* Attachment::readTransaction() {
    if (!reader) reader = startTransaction(TransactionOptions::reading());
    return reader.get();
}

IStatement* Attachment::prepare(const QString& sql) {
    if (auto found = statements.find(sql); found != statements.end()) return found->second.get();
    if (statements.size() >= kStatementCacheSize) statements.clear();
    ITransaction* tra = readTransaction();
    StatementHandle s = call(*client, [&](ThrowStatusWrapper* st) {
        return StatementHandle(*client, attachment->prepare(st, tra, 0, sql.toUtf8().constData(), 3,
                                                            IStatement::PREPARE_PREFETCH_METADATA));
    });
    return statements.emplace(sql, std::move(s)).first->second.get();
}

bool Attachment::isSelect(unsigned type) {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

unsigned Attachment::typeOf(IStatement* s) {
    return call(*client, [&](ThrowStatusWrapper* st) { return s->getType(st); });
}

Result Attachment::run(IStatement* s, const Params& params, ITransaction* tra, int& affected) {
    InputMessage in;
    buildInput(*client, s, params, in, attachment.get(), tra);
    OutputLayout layout;
    const Ref<Firebird::IMessageMetadata> outMeta(
        *client, call(*client, [&](ThrowStatusWrapper* st) { return s->getOutputMetadata(st); }));
    readLayout(*client, outMeta.get(), layout);

    Result result;
    result.columns = *layout.names;
    std::vector<unsigned char> buffer(std::max(layout.length, 1u));
    unsigned char* inBuffer = in.meta ? in.buffer.data() : nullptr;
    const unsigned type = typeOf(s);
    if (isSelect(type)) {
        CursorHandle cursor = call(*client, [&](ThrowStatusWrapper* st) {
            return CursorHandle(*client, s->openCursor(st, tra, in.meta.get(), inBuffer, outMeta.get(), 0));
        });
        while (call(*client, [&](ThrowStatusWrapper* st) { return cursor->fetchNext(st, buffer.data()); }) ==
               Firebird::IStatus::RESULT_OK) {
            result.rows.push_back(readRow(*client, layout, buffer.data(), attachment.get(), tra));
        }
        cursor.close();
        affected = static_cast<int>(result.rows.size());
    } else {
        const bool returns = !layout.types.empty();
        call(*client, [&](ThrowStatusWrapper* st) {
            s->execute(st, tra, in.meta.get(), inBuffer, returns ? outMeta.get() : nullptr,
                       returns ? buffer.data() : nullptr);
        });
        if (returns) result.rows.push_back(readRow(*client, layout, buffer.data(), attachment.get(), tra));
        affected = static_cast<int>(
            call(*client, [&](ThrowStatusWrapper* st) { return s->getAffectedRecords(st); }));
    }
    return result;
}

// Firebird 3 reports a lock wait that ran out with the same codes as an update conflict
// (deadlock, update conflict, concurrent transaction N). What tells them apart is whether N
// is still active: then the row is still held, and the error is marked as a lock time-out.
// When the monitoring tables cannot say, it stays a conflict; the total wait still bounds it.
void Attachment::tellHeldRow(Error& e, std::chrono::milliseconds waited, std::chrono::seconds lockWait) {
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

}  // namespace db::detail
