#include "platform/print/raw_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace print {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60000));
}

// A short pause before trying again, never past the deadline.
void pause(Clock::time_point deadline) {
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(20), deadline - Clock::now()));
}

}  // namespace

QString parallelPortDevice(int n) {
    const QByteArray perPort = qgetenv(QByteArray("ORNIS_LPT") + QByteArray::number(n) + "_DEVICE");
    if (!perPort.isEmpty()) return QString::fromLocal8Bit(perPort);
    const QByteArray any = qgetenv("ORNIS_LPT_DEVICE");
    if (!any.isEmpty()) return QString::fromLocal8Bit(any);
    if (n <= 0) return {};
    return QString("/dev/lp%1").arg(n - 1);
}

void writeDevice(const QString& path, const QByteArray& bytes, Clock::time_point deadline) {
    auto fail = [&](const char* what, int error) {
        throw std::runtime_error(std::string(what) + " " + path.toStdString() + ": " + std::strerror(error));
    };
    auto tookNothing = [&] {
        throw std::runtime_error("The printer " + path.toStdString() + " took no data in time");
    };
    if (path.isEmpty()) throw std::runtime_error("No printer device for this port");
    const QByteArray native = path.toLocal8Bit();

    // Non-blocking throughout: a blocking open waits for a FIFO's reader, a blocking write for
    // paper, both for ever.
    int fd;
    for (;;) {
        fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) break;
        if (errno == EINTR) continue;
        // A FIFO with no reader yet (ENXIO) or a port in use (EBUSY, EAGAIN) may still come
        // free; a missing port (ENXIO on a device) will not.
        const int error = errno;
        struct stat st {};
        const bool passing = error == EBUSY || error == EAGAIN ||
                             (error == ENXIO && ::stat(native.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        if (!passing) fail("Cannot open", error);
        if (Clock::now() >= deadline) tookNothing();
        pause(deadline);
    }

    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            const int error = errno;
            ::close(fd);
            fail("Cannot write to", error);
        }
        // Full: wait until the device takes data again. Some devices (the parallel port) answer
        // poll at once whatever their state, so a refused write also pauses briefly.
        const int wait = millisecondsLeft(deadline);
        if (wait == 0) {
            ::close(fd);
            tookNothing();
        }
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            ::close(fd);
            fail("Cannot wait for", error);
        }
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(pfd.revents & POLLOUT)) {
            ::close(fd);
            throw std::runtime_error("The printer " + path.toStdString() + " went away");
        }
        if (ready > 0) pause(deadline);
    }
    if (::close(fd) != 0 && errno != EINTR) fail("Cannot close", errno);
}

}  // namespace print
