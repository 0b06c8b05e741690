#pragma once
// CPU time and resident memory of another process, read from /proc, for the tick figures.

#include <sys/types.h>

#include <cstdint>

namespace bench {

int64_t cpuMicroseconds(pid_t pid);  // user + system time of every thread so far
int64_t residentKb(pid_t pid);       // VmRSS

}  // namespace bench
