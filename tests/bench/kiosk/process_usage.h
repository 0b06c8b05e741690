#pragma once
// CPU time and resident memory of another process, read from /proc, for the tick figures, and the
// CPUs a process runs on.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

int64_t cpuMicroseconds(pid_t pid);  // user + system time of every thread so far
int64_t residentKb(pid_t pid);       // VmRSS

// "8,9-10" as CPU numbers; throws on anything else.
std::vector<int> cpuList(const std::string& text);
// The calling thread, and every thread it starts later, runs on these CPUs only (none: any).
void runOn(const std::vector<int>& cpus);

}  // namespace bench
