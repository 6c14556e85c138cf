#pragma once

#include <cerrno>

namespace orvanta {

// Calls a system call again for as long as a signal interrupts it; returns
// its first result that is not an interruption (errno is then its own).
template <typename SystemCall>
auto retry_interrupted(SystemCall call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

}  // namespace orvanta
