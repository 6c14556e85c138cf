#include "run/run_bell.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvanta {

namespace {

struct Bell {
    std::mutex mutex;
    std::condition_variable rung;
    // Changed with mutex held, for the waits on rung; read without it.
    std::atomic<BellCount> count{0};
    std::vector<const std::function<void()>*> listeners;
};

// Never destroyed: threads let go may ring it as the program ends.
Bell& bell() {
    static Bell* const instance = new Bell;
    return *instance;
}

}  // namespace

BellCount bell_count() { return bell().count.load(std::memory_order_acquire); }

void ring_bell() {
    Bell& b = bell();
    {
        const std::lock_guard lock(b.mutex);
        b.count.fetch_add(1, std::memory_order_release);
        for (const std::function<void()>* heard : b.listeners) (*heard)();
    }
    // Told once the lock is let go: a waiter woken on this core would
    // otherwise only run to wait for the lock.
    b.rung.notify_all();
}

void wait_for_bell(BellCount since, std::chrono::milliseconds at_most) {
    Bell& b = bell();
    std::unique_lock lock(b.mutex);
    b.rung.wait_for(lock, at_most, [&] { return b.count.load(std::memory_order_relaxed) != since; });
}

BellListener::BellListener(std::function<void()> heard) : heard_(std::move(heard)) {
    Bell& b = bell();
    const std::lock_guard lock(b.mutex);
    b.listeners.push_back(&heard_);
}

BellListener::~BellListener() {
    Bell& b = bell();
    const std::lock_guard lock(b.mutex);
    b.listeners.erase(std::find(b.listeners.begin(), b.listeners.end(), &heard_));
}

}  // namespace orvanta
