/*
 * Reads a process's CPU time and resident memory from the text files Linux keeps under /proc, and
 * turns a CPU list into numbers for the scheduler. A process whose files cannot be read counts as
 * 0 in both figures.
 */
#include "tests/bench/kiosk/process_usage.h"

#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace bench {

int64_t cpuMicroseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;  // one line
    std::getline(in, text);
    // The command name may hold spaces: the fields are counted from its closing parenthesis,
    // after which come state (3) ... utime (14) and stime (15).
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int field = 3; field < 14; ++field) fields >> skip;
    int64_t user = 0, system = 0;
    fields >> user >> system;
    // Multiplied first so that the whole-number division does not drop part seconds: at 100 clock
    // ticks a second, 250 ticks are 2500000 microseconds.
    return (user + system) * 1000000 / sysconf(_SC_CLK_TCK);
}

int64_t residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // The match is tried at position 0 only; stoll skips the blanks after the colon and stops
        // before the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    }
    return 0;
}

std::vector<int> cpuList(const std::string& text) {
    std::vector<int> cpus;
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        const auto dash = part.find('-');
        const int first = std::stoi(part.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
        // The upper bound keeps each number within the cpu_set_t that runOn fills.
        if (first < 0 || last < first || last >= CPU_SETSIZE) throw std::invalid_argument("CPU list " + text);
        for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
    }
    return cpus;
}

void runOn(const std::vector<int>& cpus) {
    if (cpus.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        throw std::runtime_error("cannot run on the CPUs asked for");
}

}  // namespace bench
