#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "files/shared_bytes.h"
#include "files/shared_bytes_pool.h"
#include "run/prepared_name.h"

namespace orvanta {

// How much of the photos read ahead off a share may be held in memory at
// once: a quarter of physical memory, at most 1 GiB, never less than two
// camera photos (32 MiB each) per core, counted as the blocks they are read
// into take it (lent or kept for the next photos). A photo waits for room
// in the budget before it is read; one larger than the whole budget is not
// read ahead, but by its helper, as from a disk. So 10,000 photos of 30 MB
// each never hold more than the budget. Up to kept_blocks blocks wait for
// the next photos.
class FetchBudget {
public:
    FetchBudget(std::uint64_t bytes, std::size_t kept_blocks) : blocks_(bytes, kept_blocks) {}
    // The budget for this machine, with cores reducing photos.
    static std::uint64_t for_this_machine(unsigned cores);

    // Whether a photo of size bytes may be read ahead at all.
    bool takes(std::uint64_t size) const { return blocks_.fits(static_cast<std::size_t>(size)); }
    // The most held at once so far.
    std::uint64_t peak() const { return blocks_.peak(); }
    SharedBytesPool& blocks() { return blocks_; }

private:
    SharedBytesPool blocks_;
};

// A photo off a share, read into memory ahead of its reduction, its block
// held until the reduction is done; or, where it is not read ahead (larger
// than the budget, memory not to be had), what is known of its source for
// its helper to read it.
struct FetchedPhoto {
    std::string src_path;
    SourceState source;  // as it stood before it was read
    std::optional<SharedBytesPool::Lent> bytes;
};

// Looks the photo up and reads it ahead: its name checked as prepare_name
// checks it, its source opened and not the destination's file, its bytes
// read. A name not found, or any failure, comes back as the name's prepared
// work, as prepare_name records it. Never throws.
std::variant<PreparedName, FetchedPhoto> fetch_photo(const std::string& name, const NameWork& work,
                                                     FetchBudget& budget, const std::atomic<bool>* stop) noexcept;

}  // namespace orvanta
