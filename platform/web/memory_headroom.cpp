/*
 * Gathers up to three figures in bytes on Linux and keeps the smallest. One running minimum is
 * handed by reference from probe to probe, and a probe that finds no limit or cannot read its file
 * leaves it as it was. The result is therefore empty only when no probe gave a figure, while zero
 * means a limit is already reached.
 */
#include "memory_headroom.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#endif

namespace web::detail {

#ifdef __linux__
namespace {

void lower(std::optional<std::uint64_t>& least, std::uint64_t value) {
    // The first figure is taken as it is; later ones can only lower it.
    least = least ? std::min(*least, value) : value;
}

// The address space still free under RLIMIT_AS.
void addressSpace(std::optional<std::uint64_t>& least) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    // The first number in statm is the total virtual size in pages, the same quantity RLIMIT_AS
    // bounds.
    if (!(statm >> pages)) return;
    const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // The values are unsigned, so usage at or above the limit must give 0 rather than wrap to a
    // huge number.
    lower(least, used >= limit.rlim_cur ? 0 : limit.rlim_cur - used);
}

void systemAvailable(std::optional<std::uint64_t>& least) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit) {
        if (key == "MemAvailable:") return lower(least, kb * 1024);
    }
}

// The unified control group's memory.max against its memory.current (a service's MemoryMax=).
void controlGroup(std::optional<std::uint64_t>& least) {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    while (std::getline(self, line)) {
        if (!line.starts_with("0::")) continue;
        // A line "0::/app.slice" gives the directory "/sys/fs/cgroup/app.slice".
        const std::string dir = "/sys/fs/cgroup" + line.substr(3);
        std::ifstream maxFile(dir + "/memory.max"), currentFile(dir + "/memory.current");
        std::string max;
        std::uint64_t current = 0;
        // The word "max" stands for no limit, so the group then adds no figure.
        if (!(maxFile >> max) || max == "max" || !(currentFile >> current)) return;
        const std::uint64_t limit = std::stoull(max);
        return lower(least, current >= limit ? 0 : limit - current);
    }
}

}  // namespace

std::optional<std::uint64_t> memoryHeadroom() {
    std::optional<std::uint64_t> least;
    try {
        addressSpace(least);
        systemAvailable(least);
        controlGroup(least);
    } catch (...) {
        // An unreadable figure leaves the others.
    }
    return least;
}
#else
std::optional<std::uint64_t> memoryHeadroom() {
    return std::nullopt;
}
#endif

}  // namespace web::detail
