#include "platform/print/raw_device.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace print {

QString parallel_port_device(int n) {
    const QByteArray perPort = qgetenv(QByteArray("ORNIS_LPT") + QByteArray::number(n) + "_DEVICE");
    if (!perPort.isEmpty()) return QString::fromLocal8Bit(perPort);
    const QByteArray any = qgetenv("ORNIS_LPT_DEVICE");
    if (!any.isEmpty()) return QString::fromLocal8Bit(any);
    if (n <= 0) return {};
    return QString("/dev/lp%1").arg(n - 1);
}

void write_device(const QString& path, const QByteArray& bytes) {
    static std::mutex deviceMutex;
    std::lock_guard<std::mutex> lock(deviceMutex);

    auto fail = [&](const char* what) {
        throw std::runtime_error(std::string(what) + " " + path.toStdString() + ": " + std::strerror(errno));
    };
    if (path.isEmpty()) throw std::runtime_error("No printer device for this port");
    const QByteArray native = path.toLocal8Bit();
    int fd;
    do fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) fail("Cannot open");

    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            fail("Cannot write to");
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0 && errno != EINTR) fail("Cannot close");
}

}  // namespace print
