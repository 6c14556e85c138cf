// Whether a process has ended, as /proc tells it: for tests of the
// program's end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace orvanta::testing {

// The state of a process's leading thread ('Z' once it has exited), or 0
// when the process is gone.
inline char leader_state(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("State:")) return line.size() > 7 ? line[7] : 0;
    }
    return 0;
}

// Waits up to limit for the process's leading thread to exit: whether it
// did. (Linux keeps a process's other threads until the FUSE server
// answers what it has taken of theirs; the program's own end is the
// leading thread's exit.)
inline bool leader_exits_within(pid_t process, std::chrono::steady_clock::duration limit) {
    const auto start = std::chrono::steady_clock::now();
    for (char state = leader_state(process); state != 'Z' && state != 0; state = leader_state(process)) {
        if (std::chrono::steady_clock::now() - start > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace orvanta::testing
