#include "files/shared_bytes_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvanta {

namespace {

// A quarter more than asked, in whole 64 KiB.
std::uint64_t room_for(std::uint64_t size) {
    constexpr std::uint64_t kGrain = std::uint64_t{64} << 10;
    return (size + size / 4 + kGrain - 1) / kGrain * kGrain;
}

}  // namespace

struct SharedBytesPool::State {
    State(std::uint64_t bytes, std::size_t kept_at_most) : budget(bytes), most_kept(kept_at_most) {}

    // The kept block that fits size best, taken out of the kept ones.
    std::optional<SharedBytes> take_kept(std::size_t size);
    // With the mutex held: lets the smallest kept block go; what it took.
    std::uint64_t drop_smallest(std::vector<SharedBytes>& dropped);
    void give_back(SharedBytes block) noexcept;

    const std::uint64_t budget;
    const std::size_t most_kept;
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<SharedBytes> kept;
    std::uint64_t charged = 0;  // the room of every block lent or kept
    std::uint64_t peak = 0;
};

std::optional<SharedBytes> SharedBytesPool::State::take_kept(std::size_t size) {
    auto best = kept.end();
    for (auto block = kept.begin(); block != kept.end(); ++block) {
        if (block->capacity() >= size && (best == kept.end() || block->capacity() < best->capacity())) best = block;
    }
    if (best == kept.end()) return std::nullopt;
    SharedBytes taken = std::move(*best);
    kept.erase(best);
    taken.fit(size);
    return taken;
}

std::uint64_t SharedBytesPool::State::drop_smallest(std::vector<SharedBytes>& dropped) {
    const auto smallest = std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.capacity() < b.capacity();
    });
    const std::uint64_t room = smallest->capacity();
    charged -= room;
    dropped.push_back(std::move(*smallest));
    kept.erase(smallest);
    return room;
}

void SharedBytesPool::State::give_back(SharedBytes block) noexcept {
    std::vector<SharedBytes> dropped;  // freed once the lock is let go
    {
        std::lock_guard lock(mutex);
        try {
            kept.push_back(std::move(block));
            if (kept.size() > most_kept) drop_smallest(dropped);
        } catch (...) {
            // No room to keep it: it goes, and its room with it.
            charged -= block.capacity();
        }
    }
    returned.notify_one();
}

SharedBytesPool::SharedBytesPool(std::uint64_t budget, std::size_t most_kept)
    : state_(std::make_shared<State>(budget, most_kept)) {}

bool SharedBytesPool::fits(std::size_t size) const { return room_for(size) <= state_->budget; }

std::optional<SharedBytesPool::Lent> SharedBytesPool::take(std::size_t size, const std::atomic<bool>* stop) {
    if (!fits(size)) return std::nullopt;
    const std::uint64_t room = room_for(size);
    std::vector<SharedBytes> dropped;  // freed once the lock is let go
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (std::optional<SharedBytes> kept = state_->take_kept(size)) return Lent(state_, std::move(*kept));
        while (state_->charged + room > state_->budget && !state_->kept.empty()) state_->drop_smallest(dropped);
        if (state_->charged + room <= state_->budget) break;
        // Kept blocks let go are freed before waiting, as their room is no
        // longer counted.
        if (!dropped.empty()) {
            lock.unlock();
            dropped.clear();
            lock.lock();
            continue;
        }
        if (stop != nullptr && stop->load()) return std::nullopt;
        // A stop is not signalled: it is looked at every 50 ms.
        state_->returned.wait_for(lock, std::chrono::milliseconds(50));
    }
    state_->charged += room;
    state_->peak = std::max(state_->peak, state_->charged);
    // Another waiting may fit beside this one.
    if (state_->charged < state_->budget) state_->returned.notify_one();
    lock.unlock();
    dropped.clear();
    std::optional<SharedBytes> made = SharedBytes::create(size, static_cast<std::size_t>(room));
    if (!made) {
        lock.lock();
        state_->charged -= room;
        lock.unlock();
        state_->returned.notify_one();
        return std::nullopt;
    }
    return Lent(state_, std::move(*made));
}

std::uint64_t SharedBytesPool::peak() const {
    std::lock_guard lock(state_->mutex);
    return state_->peak;
}

SharedBytesPool::Lent& SharedBytesPool::Lent::operator=(Lent&& other) noexcept {
    if (this != &other) {
        give_back();
        pool_ = std::move(other.pool_);
        block_ = std::move(other.block_);
    }
    return *this;
}

SharedBytesPool::Lent::~Lent() { give_back(); }

void SharedBytesPool::Lent::give_back() noexcept {
    if (pool_ && block_) pool_->give_back(std::move(*block_));
    block_.reset();
}

}  // namespace orvanta
