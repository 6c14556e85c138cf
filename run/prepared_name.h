#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "files/failure.h"
#include "files/file_state.h"
#include "files/file_system_facts.h"
#include "files/pending_file.h"
#include "files/system_errors.h"
#include "run/name_failure.h"
#include "run/reduction.h"

namespace orvanta {

class SourceIndex;
class FetchBudget;

// What a source path leads to, as far as a copy of it could tell: a work
// done while it stood otherwise than at the name's turn is done again then.
using SourceState = FileState;

// One name's work, done ahead of its turn. A found name has either its file,
// complete under a temporary name in the destination and not yet in place,
// or the description of its failure.
struct PreparedName {
    std::optional<std::string> src_path;  // none when the name is not in the index
    std::string lookup_failure;           // why it could not even be looked up (out of memory)
    std::optional<PreparedFile> file;
    std::uint64_t file_size = 0;  // of the prepared file
    std::string detail;   // the success row's detail, with a file
    NameFailure failure;  // without one
    // Its failure may have come from the files of other names, prepared
    // alongside and taking room in the destination: it is done again at its
    // turn.
    bool retry_at_turn = false;
    SourceState source;            // as it stood before the work read it
    std::uint64_t disk_bytes = 0;  // what its plain copy waiting in the destination takes
};

// What every name of a run is handled with. Held by the threads that do the
// names' work, which may outlive the run when a share holds their requests.
struct NameWork {
    std::shared_ptr<const SourceIndex> available_files;
    std::string dest_dir;
    ReductionSettings reduction;
    const ImageReducer* reducer;  // lives as long as the program
    FileSystemFacts destination;
    FileSystemFacts source;
    // Where photos off a share are read ahead, what may be held; none
    // where they are not.
    std::shared_ptr<FetchBudget> fetch_budget;
};

// Whether the name is reduced rather than copied plainly.
bool is_photo(const std::string& name, const ReductionSettings& reduction);

struct FetchedPhoto;

// The name looked up in the run's index: its source path, none where it
// was not found, or the failure of the lookup. Never throws.
PreparedName look_up(const std::string& name, const NameWork& work) noexcept;

// Looks the name up and does its file work short of the rename: photos are
// reduced (on photo_cores cores), anything else copied plainly; on a
// destination that is not flushed as a whole, the file is flushed. Never
// throws: a failure is recorded instead. Once stop is set, a plain copy
// under way ends early. A photo read ahead off a share (fetched, see
// photo_fetch.h) is reduced from its bytes, looked up and checked already.
PreparedName prepare_name(const std::string& name, const NameWork& work, const std::atomic<bool>* stop = nullptr,
                          unsigned photo_cores = 1, FetchedPhoto* fetched = nullptr) noexcept;

// Fails the name, before any request, where the destination's share
// cannot hold it (FileError name_refused).
void refuse_share_name(const std::string& name, const std::string& dest_path, const NameWork& work);

// Records what a name's work failed with: its description, and what the
// system said of it, on which side.
void record_failure(PreparedName& prepared, const std::exception& error, const NameWork& work);

}  // namespace orvanta
