#include "files/requests_under_way.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace orvanta {

namespace {

using Clock = std::chrono::steady_clock;

// One slot for each thread that has made a request, held until the thread
// ends: when its outermost request was made (in the clock's ticks), or 0.
// A run's threads are far fewer; a thread that finds none free goes
// unmarked.
constexpr std::size_t kSlots = 1024;
std::array<std::atomic<Clock::rep>, kSlots> since{};
std::array<std::atomic<bool>, kSlots> taken{};
std::atomic<std::size_t> slots_used{0};  // none beyond this was ever taken

constexpr std::size_t kNoSlot = kSlots;

std::size_t take_slot() noexcept {
    for (std::size_t i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (taken[i].compare_exchange_strong(expected, true)) {
            std::size_t used = slots_used.load();
            while (used < i + 1 && !slots_used.compare_exchange_weak(used, i + 1)) {
            }
            return i;
        }
    }
    return kNoSlot;
}

struct ThreadSlot {
    std::size_t index = take_slot();
    int depth = 0;
    ~ThreadSlot() {
        if (index == kNoSlot) return;
        since[index].store(0);
        taken[index].store(false);
    }
};

thread_local ThreadSlot this_thread_slot;

}  // namespace

AwaitingAnswer::AwaitingAnswer() noexcept {
    ThreadSlot& slot = this_thread_slot;
    if (slot.depth++ == 0 && slot.index != kNoSlot) {
        // Never 0, which stands for no request.
        since[slot.index].store(Clock::now().time_since_epoch().count() | 1, std::memory_order_relaxed);
    }
}

AwaitingAnswer::~AwaitingAnswer() {
    ThreadSlot& slot = this_thread_slot;
    if (--slot.depth == 0 && slot.index != kNoSlot) since[slot.index].store(0, std::memory_order_relaxed);
}

std::optional<Clock::time_point> oldest_unanswered_request() noexcept {
    std::optional<Clock::rep> oldest;
    const std::size_t used = slots_used.load();
    for (std::size_t i = 0; i < used; ++i) {
        const Clock::rep made = since[i].load(std::memory_order_relaxed);
        if (made != 0 && (!oldest || made < *oldest)) oldest = made;
    }
    if (!oldest) return std::nullopt;
    return Clock::time_point(Clock::duration(*oldest));
}

}  // namespace orvanta
