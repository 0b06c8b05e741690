#pragma once
// The anchor of the tick figures: a bare Beast server on two I/O threads that answers the start
// page, the form and every event with canned bodies, in a process of its own so that its CPU and
// memory are measured the same way as the kiosk's.

#include "tests/bench/kiosk/kiosk_server.h"

#include <string>
#include <vector>

namespace bench {

struct CannedBodies {
    std::string page;   // GET /$/start
    std::string form;   // POST /$/form
    std::string event;  // POST /$/event
};

// Forks the server; call it while the caller has no threads of its own. It ends on SIGTERM
// (stopServer).
ServerProcess startCannedServer(const CannedBodies& bodies, int ioThreads, const std::vector<int>& cpus);

}  // namespace bench
