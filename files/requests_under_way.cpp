#include "files/requests_under_way.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace orvanta {

namespace {

using Clock = std::chrono::steady_clock;

// One slot for each request under way, outermost marks only: when it was
// made (in the clock's ticks), or 0. A run has far fewer requests out at
// once; a request that finds no slot free goes unmarked. Slots are taken
// per request, not per thread: a thread's own storage would need a
// destructor at its end, which MinGW's thread-local storage runs too late.
constexpr std::size_t kSlots = 1024;
std::array<std::atomic<Clock::rep>, kSlots> since{};
std::array<std::atomic<RequestOwner>, kSlots> owner_of{};
std::array<std::atomic<bool>, kSlots> taken{};
std::atomic<std::size_t> slots_used{0};  // none beyond this was ever taken

constexpr std::size_t kNoSlot = kSlots;

std::atomic<RequestOwner> last_owner{0};

thread_local RequestOwner asking_for = 0;
thread_local int depth = 0;
thread_local std::size_t this_request = kNoSlot;

std::size_t take_slot() noexcept {
    for (std::size_t i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!taken[i].load(std::memory_order_relaxed) && taken[i].compare_exchange_strong(expected, true)) {
            std::size_t used = slots_used.load();
            while (used < i + 1 && !slots_used.compare_exchange_weak(used, i + 1)) {
            }
            return i;
        }
    }
    return kNoSlot;
}

}  // namespace

AwaitingAnswer::AwaitingAnswer() noexcept {
    if (depth++ != 0) return;
    this_request = take_slot();
    if (this_request == kNoSlot) return;
    owner_of[this_request].store(asking_for);
    // Never 0, which stands for no request.
    since[this_request].store(Clock::now().time_since_epoch().count() | 1);
}

AwaitingAnswer::~AwaitingAnswer() {
    if (--depth != 0 || this_request == kNoSlot) return;
    since[this_request].store(0);
    taken[this_request].store(false);
    this_request = kNoSlot;
}

RequestOwner new_request_owner() noexcept { return ++last_owner; }

AskingFor::AskingFor(RequestOwner owner) noexcept : before_(std::exchange(asking_for, owner)) {}

AskingFor::~AskingFor() { asking_for = before_; }

RequestOwner current_request_owner() noexcept { return asking_for; }

namespace {

// The oldest of the requests out whose owner matches.
template <typename Matches>
std::optional<Clock::time_point> oldest_of(Matches matches) noexcept {
    std::optional<Clock::rep> oldest;
    const std::size_t used = slots_used.load();
    for (std::size_t i = 0; i < used; ++i) {
        const Clock::rep made = since[i].load();
        if (made == 0 || !matches(owner_of[i].load())) continue;
        if (!oldest || made < *oldest) oldest = made;
    }
    if (!oldest) return std::nullopt;
    return Clock::time_point(Clock::duration(*oldest));
}

}  // namespace

std::optional<Clock::time_point> oldest_unanswered_request() noexcept {
    return oldest_of([](RequestOwner) { return true; });
}

std::optional<Clock::time_point> oldest_unanswered_request(RequestOwner owner) noexcept {
    return oldest_of([owner](RequestOwner made_for) { return made_for == owner; });
}

}  // namespace orvanta
