#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace orvanta {

// Called about every 20 ms while the run's thread waits for its other
// threads, so the window is drawn meanwhile; false ends the wait without
// what it waited for (a share that does not answer, and a user who would
// not wait).
using KeepWaiting = std::function<bool()>;

// Waits on changed, with lock held, until done() holds; about every 20 ms
// without an answer, asks keep_waiting() with the lock released. Whether
// done() holds.
template <typename Done>
bool wait_while_drawn(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Done done,
                      const KeepWaiting& keep_waiting) {
    while (!done()) {
        changed.wait_for(lock, std::chrono::milliseconds(20));
        if (!done()) {
            lock.unlock();
            const bool keep = keep_waiting();
            lock.lock();
            if (!keep) return done();
        }
    }
    return true;
}

}  // namespace orvanta
