#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvanta {

// What the file layer was doing when one file's work failed.
enum class FileOperation {
    open_source,
    read_source,
    source_not_regular,
    same_file,
    create_target,
    write_target,
    set_permissions,
    replace_target,
    name_refused,    // the destination's file system refused the name itself
    too_large,       // larger than the destination's file system can hold
    other_spelling,  // the name reaches a file this run put in place under another spelling
};

// The failure of one name's work. A file failure carries what was being done,
// the path, the system's error number and, for some operations, what in
// particular went wrong (the refused character, the sizes); what() is the
// description that ends up in that name's row, composed from these in
// file_messages.cpp and nowhere else.
class FileError : public std::runtime_error {
public:
    FileError(FileOperation operation, std::string path, int error_number = 0, std::string particulars = {});
    // A failure that concerns no one file (a damaged image, a bad value).
    explicit FileError(const std::string& description);
    // A failure described elsewhere (in another process), with its facts.
    FileError(const std::string& description, int error_number, bool in_destination);

    // Set for failures of the file layer's own operations.
    std::optional<FileOperation> operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int error_number() const { return error_number_; }
    // Whether it happened writing into the destination (creating, writing,
    // setting permissions, renaming), where what others write meanwhile
    // matters; rather than reading the source.
    bool in_destination() const { return in_destination_; }

private:
    std::optional<FileOperation> operation_;
    std::string path_;
    int error_number_ = 0;
    bool in_destination_ = false;
};

// Whether the failure is one of the file layer's with this operation.
bool failed_at(const std::exception& error, FileOperation operation);

}  // namespace orvanta
