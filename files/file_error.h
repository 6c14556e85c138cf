#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "files/failure.h"

namespace orvanta {

// What the file layer was doing when one file's work failed.
enum class FileOperation : std::uint32_t {
    open_source = 1,
    read_source,
    source_not_regular,
    same_file,
    create_target,
    write_target,
    set_permissions,
    replace_target,
    name_refused,    // the destination's file system refused the name itself; figures: the RefusedPart
    too_large,       // larger than the destination's file system holds; figures: size, limit
    other_spelling,  // the name reaches a file this run put in place under another spelling
    source_locked,   // another program holds the source for itself alone (Windows)
    target_in_use,   // another program holds the file to replace in the destination
    unanswered,      // the run ended while the share held the request; figures: 1 where the file may have been put in place
};

// The failure of one name's work, thrown. It carries the failure as a value
// and the description that ends up in that name's row, made from the value
// by its layer's catalogue (file_messages.cpp for the file layer).
class FileError : public std::runtime_error {
public:
    FileError(FileOperation operation, std::string path, int error_number = 0,
              std::array<std::uint64_t, 3> figures = {});
    // A failure of another layer, described by that layer's catalogue.
    FileError(Failure failure, const std::string& description);
    // A failure that is only a sentence, of a layer that keeps no value of it.
    explicit FileError(const std::string& description);

    const std::optional<Failure>& failure() const { return failure_; }
    // The file layer's operation, for failures of the file layer.
    std::optional<FileOperation> operation() const;
    const std::string& path() const;
    int error_number() const { return failure_ ? failure_->error_number : 0; }
    // Whether it happened writing into the destination (creating, writing,
    // setting permissions, renaming), where what others write meanwhile
    // matters; rather than reading the source.
    bool in_destination() const;

private:
    // A failure of the file layer, described by its catalogue.
    explicit FileError(Failure failure);

    std::optional<Failure> failure_;
};

// Whether the failure is one of the file layer's with this operation.
bool failed_at(const std::exception& error, FileOperation operation);

}  // namespace orvanta
