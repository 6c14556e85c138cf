#pragma once

#include <chrono>
#include <functional>
#include <mutex>

#include "run/run_bell.h"

namespace orvanta {

// The longest the run's thread idles before it asks again whether to keep
// waiting (a share gone silent, a user who would not wait).
inline constexpr std::chrono::milliseconds kIdleAtMost{20};

// Called while the run's thread waits for its other threads, with their
// lock released: passes the time until the bell rings after since or
// kIdleAtMost has passed, keeping the window drawn meanwhile; false ends
// the wait without what it waited for (a share that does not answer, and a
// user who would not wait).
using KeepWaiting = std::function<bool(BellCount since)>;

// For a wait with no window to keep drawn.
inline bool wait_for_the_bell(BellCount since) {
    wait_for_bell(since, kIdleAtMost);
    return true;
}

// Waits, with lock held, until done() holds, the threads that change what
// it looks at ringing the bell once they have; between looks, lets
// keep_waiting() pass the time with the lock released. Whether done() holds.
template <typename Done>
bool wait_while_drawn(std::unique_lock<std::mutex>& lock, Done done, const KeepWaiting& keep_waiting) {
    while (!done()) {
        // Read with the lock held: a change made after it rings after it.
        const BellCount since = bell_count();
        lock.unlock();
        const bool keep = keep_waiting(since);
        lock.lock();
        if (!keep) return done();
    }
    return true;
}

}  // namespace orvanta
