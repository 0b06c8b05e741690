/*
 * Asks the system which account the process runs under and what the machine is called.
 */
#include "common/kelvotools.h"
#include "common/sysinfo_internal.h"

#include <QSysInfo>

#ifdef _WIN32
#include <QProcessEnvironment>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

QString account_name_raw() {
#ifdef _WIN32
    const QString name = qEnvironmentVariable("USERNAME");
    return name.isEmpty() ? QString() : name;
#else
    // sysconf gives -1 when it has no size to suggest; 16384 bytes are used then. entry's strings
    // lie in buffer, so the name is copied out before returning.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
#endif
}

QString computer_name() {
    return QSysInfo::machineHostName();
}
