#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "files/shared_bytes.h"

namespace orvanta {

// Blocks of shared memory for photos read ahead, kept from one photo for
// the next, within a budget. The system finds, zeroes and charges a new
// block's pages as they are first written, which costs several times the
// read into them; a kept block's pages are written over. Blocks are made
// with room to spare, so that the photos of one camera, each a little
// larger or smaller, fit the same blocks. The budget counts every block
// lent or kept at its whole room, as much as it may come to hold.
class SharedBytesPool {
    struct State;

public:
    // A block lent by the pool, given back to it when it goes: kept for a
    // later photo, or let go past the most kept.
    class Lent {
    public:
        Lent(Lent&&) noexcept = default;
        Lent& operator=(Lent&& other) noexcept;
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
        ~Lent();

        SharedBytes& operator*() { return *block_; }
        const SharedBytes& operator*() const { return *block_; }
        SharedBytes* operator->() { return &*block_; }
        const SharedBytes* operator->() const { return &*block_; }

    private:
        friend class SharedBytesPool;
        Lent(std::shared_ptr<State> pool, SharedBytes block) : pool_(std::move(pool)), block_(std::move(block)) {}
        void give_back() noexcept;

        std::shared_ptr<State> pool_;
        std::optional<SharedBytes> block_;
    };

    // budget: the most bytes the blocks lent and kept may take together;
    // most_kept: blocks kept for later photos.
    SharedBytesPool(std::uint64_t budget, std::size_t most_kept);

    // Whether a block for size bytes fits the budget at all.
    bool fits(std::size_t size) const;
    // A block with room for size bytes: the smallest kept one that has it,
    // or a new one once its room fits beside the blocks lent and kept
    // (kept ones are let go for it first); until then, waits for blocks to
    // come back. None where the system gives no memory, where it does not
    // fit the budget at all, or once stop is set.
    std::optional<Lent> take(std::size_t size, const std::atomic<bool>* stop);
    // The most the blocks lent and kept took together so far.
    std::uint64_t peak() const;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orvanta
