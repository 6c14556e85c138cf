#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "files/pending_file.h"
#include "run/reduction.h"

namespace orvanta {

class SourceIndex;

// What a source path leads to, as far as a copy of it could tell: a work
// done while it stood otherwise than at the name's turn is done again then.
struct SourceState {
    int error = 0;  // why it could not be looked at; 0 when it could
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    friend bool operator==(const SourceState&, const SourceState&) = default;
};

SourceState source_state(const std::string& path);

// One name's work, done ahead of its turn. A found name has either its file,
// complete under a temporary name in the destination and not yet in place,
// or the description of its failure.
struct PreparedName {
    std::optional<std::string> src_path;  // none when the name is not in the index
    std::optional<PreparedFile> file;
    std::string detail;   // the success row's detail, with a file
    std::string failure;  // the failure's description, without one
    bool failed_in_destination = false;  // see FileError::in_destination
    SourceState source;                   // as it stood before the work read it
    std::uint64_t disk_bytes = 0;        // what the prepared file takes in the destination
};

// Looks the name up and does its file work short of the rename: photos
// (by the name's extension, when the reduction is on) are reduced, anything
// else copied plainly. Never throws: a failure is recorded instead.
PreparedName prepare_name(const std::string& name, const SourceIndex& available_files, const std::string& dest_dir,
                          const ReductionSettings& reduction, const ImageReducer* reducer);

}  // namespace orvanta
