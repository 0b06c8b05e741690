#include "common/log_append.h"

#include <QFile>

#ifdef _WIN32
#include <QLockFile>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

QByteArray encode_lines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
    return bytes;
}

const QByteArray kBom("\xEF\xBB\xBF");

}  // namespace

#ifdef _WIN32

bool append_log_lines(const QString& file, const QStringList& lines, bool startAfresh) {
    QLockFile lock(file + QStringLiteral(".lock"));
    lock.tryLock(10000);
    QFile out(file);
    if (!out.open(startAfresh ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append)) return false;
    QByteArray bytes = encode_lines(lines);
    if (out.size() == 0) bytes.prepend(kBom);
    return out.write(bytes) == bytes.size() && out.flush();
}

#else

bool append_log_lines(const QString& file, const QStringList& lines, bool startAfresh) {
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = false;
    int locked;
    // A signal can interrupt the wait for the lock, in which case it is simply taken up again.
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat st {};
    // Emptying waits for the lock instead of happening at open, where it could cut off another
    // writer halfway.
    if (locked == 0 && (!startAfresh || ::ftruncate(fd, 0) == 0) && ::fstat(fd, &st) == 0) {
        QByteArray bytes = encode_lines(lines);
        if (st.st_size == 0) bytes.prepend(kBom);
        // One write under the lock keeps the lines whole; a short write goes on where it stopped.
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        ok = true;
        while (left > 0) {
            const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            data += n;
            left -= n;
        }
    }
    ::close(fd);  // also releases the lock
    return ok;
}

#endif
