#include "run/photo_fetch.h"

#include <algorithm>
#include <chrono>

#include "files/file_error.h"
#include "files/paths.h"
#include "files/read_ahead.h"
#include "files/source_file.h"
#include "files/system_calls.h"
#include "files/system_errors.h"
#include "run/source_index.h"

namespace orvanta {

namespace {

constexpr std::uint64_t kMostBudget = std::uint64_t{1} << 30;
constexpr std::uint64_t kCameraPhoto = std::uint64_t{32} << 20;

}  // namespace

std::uint64_t FetchBudget::for_this_machine(unsigned cores) {
    const std::uint64_t quarter = std::min(kMostBudget, physical_memory() / 4);
    return std::max(quarter, 2 * std::uint64_t{std::max(1u, cores)} * kCameraPhoto);
}

std::variant<PreparedName, FetchedPhoto> fetch_photo(const std::string& name, const NameWork& work,
                                                     FetchBudget& budget, const std::atomic<bool>* stop) noexcept {
    PreparedName prepared = look_up(name, work);
    if (!prepared.src_path) return prepared;
    try {
        const std::string dest_path = join_path(work.dest_dir, name);
        refuse_share_name(name, dest_path, work);
        FetchedPhoto photo{*prepared.src_path, file_state(*prepared.src_path), std::nullopt};
        const SourceFile source(photo.src_path);
        source.refuse_same_file(dest_path);
        const std::uint64_t size = source.status().size;
        if (!budget.takes(size)) return photo;
        photo.bytes = read_into_memory(source, work.source.reads_past_cache ? WholeRead::direct : WholeRead::cached,
                                       budget.blocks(), stop);
        return photo;
    } catch (const std::exception& error) {
        record_failure(prepared, error, work);
        return prepared;
    }
}

}  // namespace orvanta
