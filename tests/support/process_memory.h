#pragma once

#include <fstream>
#include <string>

namespace orvanta::testing {

// The process's peak resident memory so far, in KiB.
inline long peak_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace orvanta::testing
