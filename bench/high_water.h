// The high-water mark of this process's resident memory, as /proc reports it, and its
// reset (which getrusage's maximum has not): a benchmark resets it before the work it
// measures and reads it after.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// The peak resident memory since the last reset (or the process's start), in KiB; -1
// where /proc does not tell.
inline long high_water_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

inline void reset_high_water() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace bench
