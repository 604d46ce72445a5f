#pragma once

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>

// The process's resident memory as the kernel reports it, for the benchmarks'
// peak-memory counters.
namespace benchsupport {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in kilobytes; 0 when it is missing.
inline long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// Resets the peak resident size to the current one and gives it, in bytes.
inline double resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return 1024.0 * static_cast<double>(statusKilobytes("VmRSS:"));
}

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The peak resident size since the last reset, in bytes.
inline double peakBytes() {
    return 1024.0 * static_cast<double>(statusKilobytes("VmHWM:"));
}

}  // namespace benchsupport
