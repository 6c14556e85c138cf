#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace orvanta {

// Waits on changed, with lock held, until done() holds; about every 20 ms
// without an answer, calls wait() with the lock released, so the window is
// drawn while the run's thread waits for its workers.
template <typename Done>
void wait_while_drawn(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Done done,
                      const std::function<void()>& wait) {
    while (!done()) {
        changed.wait_for(lock, std::chrono::milliseconds(20));
        if (!done()) {
            lock.unlock();
            wait();
            lock.lock();
        }
    }
}

}  // namespace orvanta
