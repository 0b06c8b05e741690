#pragma once
// One attachment with what belongs to it: the standing reader transaction and the prepared
// statements. Connections borrow these from an AttachmentPool for one call or unit of work.

#include "platform/db/handles.h"
#include "platform/db/opening.h"

#include <chrono>
#include <unordered_map>

namespace db::detail {

struct Attachment {
    Attachment(const Client& client, const ConnectParams& params);  // attaches; throws Error
    ~Attachment() { close(); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Forget everything that belonged to an attachment the server no longer knows.
    void drop();
    void close();

    TransactionHandle startTransaction(const TransactionOptions& options);
    Firebird::ITransaction* readTransaction();
    Firebird::IStatement* prepare(const QString& sql);
    unsigned typeOf(Firebird::IStatement* s);
    static bool isSelect(unsigned type);

    // Runs a prepared statement in a transaction; fills rows and the affected-row count.
    Result run(Firebird::IStatement* s, const Params& params, Firebird::ITransaction* tra, int& affected);

    // Marks an update conflict as a lock time-out when the other transaction is still alive
    // (see the definition). `waited` is how long the failing statement ran, `lockWait` the
    // transaction's lock time-out.
    void tellHeldRow(Error& e, std::chrono::milliseconds waited, std::chrono::seconds lockWait);

    const Client* client;
    // Declared in the order they depend on each other, so they also go in the right order.
    AttachmentHandle attachment;
    TransactionHandle reader;
    std::unordered_map<QString, StatementHandle> statements;
    bool lost = false;        // the server no longer knows it: dropped, never given back
    unsigned long epoch = 0;  // the pool's count of losses when it was taken
};

}  // namespace db::detail
