#pragma once
// The kiosk's web server with its form on a staged installation, in a child process of its own
// so that its CPU and memory are measured apart from the client. Same I/O and worker threads as
// the program; only the page and connection caps are raised to the numbers being measured.

#include "platform/web/server.h"

#include <QString>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

namespace bench {

struct ServerProcess {
    pid_t pid = -1;
    unsigned short port = 0;
};

// Forks the server; call it while the caller has no threads of its own. It ends on SIGTERM.
// With tls, the server also speaks HTTPS on its port, as ornis_park does when settings ask for it.
// It runs on `cpus` (none: any), so the servers compared share the same cores and the client
// keeps off them.
ServerProcess startKioskServer(const QString& programFile, int pages,
                               const std::optional<web::TlsOptions>& tls, const std::vector<int>& cpus);
void stopServer(const ServerProcess& server);

// Forks a server process on `cpus` (none: any): child runs in it with the descriptor it hands its
// port to (writePort) and never returns; the parent waits for that port, or throws.
ServerProcess forkServer(const std::function<void(int portFd)>& child, const std::vector<int>& cpus);
// Hands the port to the parent; the child ends at once when the parent is gone.
void writePort(int fd, unsigned short port);

}  // namespace bench
