#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "files/shared_bytes.h"
#include "files/shared_bytes_pool.h"
#include "run/prepared_name.h"

namespace orvanta {

// How much of the photos read ahead off a share may be held in memory at
// once: a quarter of physical memory, at most 1 GiB, never less than two
// camera photos (32 MiB each) per core. A photo waits for its share of the
// budget before it is read; one larger than the whole budget is not read
// ahead, but by its helper, as from a disk. So 10,000 photos of 30 MB each
// never hold more than the budget. Photos are read into its blocks, given
// back once reduced: up to kept_blocks wait there for the next photos.
class FetchBudget {
public:
    FetchBudget(std::uint64_t bytes, std::size_t kept_blocks) : bytes_(bytes), blocks_(kept_blocks) {}
    // The budget for this machine, with cores reducing photos.
    static std::uint64_t for_this_machine(unsigned cores);

    // A photo's share of the budget, given back when it goes.
    class Share {
    public:
        Share(FetchBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        Share(Share&& other) noexcept : budget_(std::exchange(other.budget_, nullptr)), bytes_(other.bytes_) {}
        Share& operator=(Share&& other) noexcept {
            std::swap(budget_, other.budget_);
            std::swap(bytes_, other.bytes_);
            return *this;
        }
        ~Share();

    private:
        FetchBudget* budget_;
        std::uint64_t bytes_;
    };

    // Whether a photo of size bytes may be read ahead at all.
    bool takes(std::uint64_t size) const { return size <= bytes_; }
    // Waits until size bytes fit beside what is held; none once stop is set.
    std::optional<Share> take(std::uint64_t size, const std::atomic<bool>* stop);
    // The most held at once so far.
    std::uint64_t peak() const;
    SharedBytesPool& blocks() { return blocks_; }

private:
    const std::uint64_t bytes_;
    SharedBytesPool blocks_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
};

// A photo off a share, read into memory ahead of its reduction, with the
// share of the budget it holds until the reduction is done; or, where it is
// not read ahead (larger than the budget, memory not to be had), what is
// known of its source for its helper to read it.
struct FetchedPhoto {
    std::string src_path;
    SourceState source;  // as it stood before it was read
    std::optional<SharedBytes> bytes;
    std::optional<FetchBudget::Share> share;
};

// Looks the photo up and reads it ahead: its name checked as prepare_name
// checks it, its source opened and not the destination's file, its bytes
// read. A name not found, or any failure, comes back as the name's prepared
// work, as prepare_name records it. Never throws.
std::variant<PreparedName, FetchedPhoto> fetch_photo(const std::string& name, const NameWork& work,
                                                     FetchBudget& budget, const std::atomic<bool>* stop) noexcept;

}  // namespace orvanta
