/*
 * Forks server processes and tells the parent where they listen. The child sends its port over a
 * pipe once it can take connections; the parent blocks on that read and returns the pid and port,
 * and stopServer later uses the pid to end and reap the child. The kiosk child waits in sigwait
 * while the server's threads work.
 */
#include "tests/bench/kiosk/kiosk_server.h"

#include "park/Unit2.h"

#include "common/local_zone.h"
#include "platform/web/server.h"
#include "tests/bench/kiosk/process_usage.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace bench {

ServerProcess forkServer(const std::function<void(int portFd)>& child, const std::vector<int>& cpus) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        runOn(cpus);
        child(fds[1]);
        std::_Exit(0);
    }
    // With its own write end still open the parent would never see end of file, and a child that
    // died before sending a port would leave the read below waiting for ever.
    close(fds[1]);
    unsigned short port = 0;
    const bool started = read(fds[0], &port, sizeof port) == sizeof port;
    close(fds[0]);
    if (!started) throw std::runtime_error("a server did not start");
    return ServerProcess{pid, port};
}

void writePort(int fd, unsigned short port) {
    if (write(fd, &port, sizeof port) != sizeof port) std::_Exit(1);
    close(fd);
}

ServerProcess startKioskServer(const QString& programFile, int pages,
                               const std::optional<web::TlsOptions>& tls, const std::vector<int>& cpus) {
    return forkServer(
        [&](int portFd) {
            // As ornis_park starts: the zone named once, before the server's threads.
            kelvo::pin_local_zone();
            // SIGTERM is taken by sigwait below, in whichever thread, once every thread blocks it.
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            // Must come before the server is made: threads inherit the mask of the thread that
            // starts them.
            pthread_sigmask(SIG_BLOCK, &term, nullptr);
            web::ServerOptions options;
            options.address = "127.0.0.1";
            options.port = 0;
            // The server listens on loopback and its clients share one address, so the per-address
            // caps must be as high as the totals; 2000 pages give 2064.
            options.maxSessions = options.maxSessionsPerAddress = static_cast<std::size_t>(pages) + 64;
            options.pageBurst = options.maxSessionsPerAddress;
            options.maxConnections = options.maxConnectionsPerAddress = static_cast<std::size_t>(pages) + 64;
            options.pageMemoryReserve = 0;
            options.tls = tls;
            web::Server server(options,
                               [programFile] { return std::make_unique<park::Tmainpark>(programFile); });
            server.start();
            writePort(portFd, server.port());
            int signal = 0;
            sigwait(&term, &signal);
            server.stop();
        },
        cpus);
}

void stopServer(const ServerProcess& server) {
    // The default pid is -1, and kill with -1 would signal every process it may.
    if (server.pid <= 0) return;
    kill(server.pid, SIGTERM);
    int status = 0;
    waitpid(server.pid, &status, 0);
}

}  // namespace bench
