#include "files/shared_bytes_pool.h"

#include <algorithm>
#include <utility>

namespace orvanta {

namespace {

// A quarter more than asked, in whole 64 KiB.
std::size_t room_for(std::size_t size) {
    constexpr std::size_t kGrain = std::size_t{64} << 10;
    return (size + size / 4 + kGrain - 1) / kGrain * kGrain;
}

}  // namespace

std::optional<SharedBytes> SharedBytesPool::take(std::size_t size) {
    {
        std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto block = kept_.begin(); block != kept_.end(); ++block) {
            if (block->capacity() >= size && (best == kept_.end() || block->capacity() < best->capacity())) best = block;
        }
        if (best != kept_.end()) {
            SharedBytes taken = std::move(*best);
            kept_.erase(best);
            taken.fit(size);
            return taken;
        }
    }
    return SharedBytes::create(size, room_for(size));
}

void SharedBytesPool::give_back(SharedBytes block) {
    std::optional<SharedBytes> dropped;  // freed once the lock is let go
    std::lock_guard lock(mutex_);
    kept_.push_back(std::move(block));
    if (kept_.size() > most_kept_) {
        const auto smallest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
            return a.capacity() < b.capacity();
        });
        dropped = std::move(*smallest);
        kept_.erase(smallest);
    }
}

}  // namespace orvanta
