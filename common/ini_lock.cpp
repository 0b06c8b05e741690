#include "common/ini_lock.h"

namespace {
std::mutex& settings_mutex() {
    static std::mutex m;
    return m;
}
}  // namespace

IniFileLock::IniFileLock(const QString& file)
    : threads_(settings_mutex()), processes_(std::make_unique<QLockFile>(file + QStringLiteral(".lock"))) {
    // A folder we may not write in gives no lock file; reading still works there, and writing would
    // fail anyway. A holder that keeps the lock too long is not waited for without end either.
    processes_->tryLock(10000);
}
