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

// How long one thread spins: the whole brief wait while hand-overs come
// within it. Once they do not (a machine busy with other work, where the
// spinning thread holds the core the other one needs), half as long at
// each miss, then not at all for a while.
class Spinner {
public:
    template <typename Ready>
    bool spin(Ready ready) {
        if (resting_ > 0) {
            --resting_;
            return false;
        }
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (ready()) {
                budget_ = kBriefWait;
                return true;
            }
            if (std::chrono::steady_clock::now() - start >= budget_) break;
        }
        budget_ /= 2;
        if (budget_ < kBriefWait / 16) {
            budget_ = kBriefWait;
            resting_ = kRestAfterMisses;
        }
        return false;
    }

private:
    static constexpr unsigned kRestAfterMisses = 64;
    std::chrono::steady_clock::duration budget_ = kBriefWait;
    unsigned resting_ = 0;
};

// Spins, as this thread's spinner allows, until ready() or the brief wait
// has passed, where there are cores to spare; whether ready() holds.
template <typename Ready>
bool spin_briefly(Ready ready) {
    if (ready()) return true;
    if (!cores_to_spare()) return false;
    thread_local Spinner spinner;
    return spinner.spin(ready);
}

}  // namespace orvanta
