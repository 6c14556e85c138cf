#pragma once

#include <atomic>
#include <optional>

#include "files/shared_bytes.h"
#include "files/shared_bytes_pool.h"
#include "files/source_file.h"

namespace orvanta {

// Reads the source's whole file into a block of shared memory from blocks,
// once one fits their budget, the given way, piece by piece, each piece a
// request of its own: for a photo off a share, read ahead of its reduction
// while other photos are reduced. A file that ends early gives what it
// has. Once stop is set, it ends (after the piece under way) with the
// failure "cancelled". None when memory for it cannot be had (the photo is
// then read as it would be without it); throws FileError when a read fails.
std::optional<SharedBytesPool::Lent> read_into_memory(const SourceFile& source, WholeRead way,
                                                      SharedBytesPool& blocks, const std::atomic<bool>* stop);

}  // namespace orvanta
