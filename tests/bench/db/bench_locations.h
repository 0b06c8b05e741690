#pragma once
// Where the database benchmarks write: a scratch copy of the demo database on the embedded
// engine, and the Firebird server run_server_bench.sh started, when it names one.

#include "platform/db/client.h"

#include <string>
#include <vector>

namespace bench {

struct Location {
    std::string name;
    db::ConnectParams params;
};

std::vector<Location> locations();

}  // namespace bench
