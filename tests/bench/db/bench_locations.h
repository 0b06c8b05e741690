#pragma once
// Where the database benchmarks write: a scratch copy of the demo database on the embedded
// engine, and the Firebird server run_server_bench.sh started, when it names one; and how the
// raw loops attach there without the database layer.

#include "platform/db/client.h"

#include <string>
#include <vector>

namespace bench {

struct Location {
    std::string name;
    db::ConnectParams params;
};

std::vector<Location> locations();

// The database attached through the OO API alone, as the layer would (user, UTF8, the embedded
// engine when no host is named); the caller detaches it.
Firebird::IAttachment* attachRaw(const db::detail::Client& client, Firebird::ThrowStatusWrapper& st,
                                 const db::ConnectParams& where);

}  // namespace bench
