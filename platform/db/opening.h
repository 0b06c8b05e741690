#pragma once
// Attaching a database and starting transactions, their parameter blocks built with the
// client's IXpbBuilder from named options.

#include "platform/db/handles.h"

#include <chrono>
#include <optional>

namespace db::detail {

// Every transaction of this layer reads committed rows in their latest version.
struct TransactionOptions {
    bool readOnly = false;
    // How long a statement waits for a row another transaction holds; none: it waits as long
    // as the holder lives (harmless for a reader, which never waits for rows).
    std::optional<std::chrono::seconds> lockTimeout;

    static TransactionOptions reading() { return {.readOnly = true, .lockTimeout = std::nullopt}; }
    static TransactionOptions writing(std::chrono::seconds lockTimeout) {
        return {.readOnly = false, .lockTimeout = lockTimeout};
    }
};

// Whether the parameters name no host: the engine in this process (Engine12 provider) serves.
bool embedded(const ConnectParams& params);
// What the client library is given for `name` (a database file, "service_mgr"): the name alone
// when embedded, else "host/port:name".
QString serverPath(const ConnectParams& params, const QString& name);

// Embedded (Engine12 provider) when the parameters name no host.
AttachmentHandle attachDatabase(const Client& client, const ConnectParams& params);

TransactionHandle startTransaction(const Client& client, Firebird::IAttachment* attachment,
                                   const TransactionOptions& options);

}  // namespace db::detail
