#pragma once

#include <chrono>

// On a disk, most hand-overs between a run's threads end within tens of
// microseconds, sooner than a thread put to sleep wakes on a core gone
// idle. Where the program has cores to spare, the thread that waits for
// one spins for a moment first.
namespace orvanta {

inline constexpr std::chrono::microseconds kBriefWait{200};

// Whether the cores this process may use leave room for a spinning thread
// beside those that do the work: told once, as the program's first run
// starts.
bool cores_to_spare();

// Spins until ready() or kBriefWait has passed, where there are cores to
// spare; whether ready() holds.
template <typename Ready>
bool spin_briefly(Ready ready) {
    if (ready()) return true;
    if (!cores_to_spare()) return false;
    const auto until = std::chrono::steady_clock::now() + kBriefWait;
    do {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (ready()) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

}  // namespace orvanta
