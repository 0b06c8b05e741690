#pragma once
// The Firebird client library, opened once per file name and kept for the life of the process,
// and the translation of its status vectors into db::Error.

#include "platform/db/database.h"

// The interface's generated dispatchers cast a possibly null `this`; once inlined into our code
// gcc reports that from inside the header even though it is a system header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <firebird/Interface.h>
#pragma GCC diagnostic pop

#include <utility>

namespace db::detail {

struct Client {
    Firebird::IMaster* master = nullptr;
    Firebird::IProvider* provider = nullptr;
    Firebird::IUtil* util = nullptr;
};

// Loads the client library (empty name: libfbclient.so.2); throws Error when it cannot.
const Client& loadClient(const QString& library);

Error toError(const Client& client, const Firebird::IStatus* status);

// Runs f with a throwing status wrapper and turns a Firebird exception into db::Error.
template <class F>
auto call(const Client& client, F&& f) {
    Firebird::ThrowStatusWrapper status(client.master->getStatus());
    struct Disposer {
        Firebird::ThrowStatusWrapper& s;
        ~Disposer() { s.dispose(); }
    } disposer{status};
    try {
        return f(&status);
    } catch (const Firebird::FbException& e) {
        throw toError(client, e.getStatus());
    }
}

}  // namespace db::detail
