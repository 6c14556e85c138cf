#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvanta {

// The failure of one name's work. A file failure carries what was being done,
// the path and the system's error number; what() is the description that
// ends up in that name's row, composed here and nowhere else:
// "{operation}: {path}: {the system's own error text}", the last part left
// out when no system error is involved.
class FileError : public std::runtime_error {
public:
    FileError(std::string_view operation, std::string_view path, int error_number = 0);
    // A failure that concerns no one file (a damaged image, a bad value).
    explicit FileError(const std::string& description);
    // A failure described elsewhere (in another process), with its facts.
    FileError(const std::string& description, int error_number, bool in_destination);

    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int error_number() const { return error_number_; }
    // Whether it happened writing into the destination (creating, writing,
    // setting permissions, renaming), where what others write meanwhile
    // matters; rather than reading the source.
    bool in_destination() const { return in_destination_; }

private:
    std::string operation_;
    std::string path_;
    int error_number_ = 0;
    bool in_destination_ = false;
};

}  // namespace orvanta
