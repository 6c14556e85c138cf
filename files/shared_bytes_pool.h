#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "files/shared_bytes.h"

namespace orvanta {

// Blocks of shared memory kept from one photo for the next. The system
// finds, zeroes and charges a new block's pages as they are first written,
// which costs several times the read into them; a kept block's pages are
// written over. Blocks are made with room to spare, so that the photos of
// one camera, each a little larger or smaller, fit the same blocks.
class SharedBytesPool {
public:
    explicit SharedBytesPool(std::size_t most_kept) : most_kept_(most_kept) {}

    // A kept block with room for size bytes, or a new one; none when the
    // system gives none.
    std::optional<SharedBytes> take(std::size_t size);
    // Keeps the block for a later photo, once nothing reads it any more;
    // past most_kept blocks, the smallest goes.
    void give_back(SharedBytes block);

private:
    const std::size_t most_kept_;
    std::mutex mutex_;
    std::vector<SharedBytes> kept_;
};

}  // namespace orvanta
