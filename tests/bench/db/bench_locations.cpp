#include "tests/bench/db/bench_locations.h"

#include "tests/integration/db/scratch_database.h"

namespace bench {

std::vector<Location> locations() {
    std::vector<Location> all;
    // Kept for the whole run: every figure writes into the same copy.
    static auto* demo = dbtest::makeScratchDatabase(true).release();
    all.push_back({"embedded", demo->params()});
    if (!qEnvironmentVariableIsEmpty("ORNIS_FB_SERVER_FILE")) {
        db::ConnectParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = qEnvironmentVariableIntValue("ORNIS_FB_SERVER_PORT");
        p.file = qEnvironmentVariable("ORNIS_FB_SERVER_FILE");
        p.password = qEnvironmentVariable("ORNIS_FB_SERVER_PASSWORD");
        all.push_back({"server", p});
    }
    return all;
}

}  // namespace bench
