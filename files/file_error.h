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

    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int error_number() const { return error_number_; }

private:
    std::string operation_;
    std::string path_;
    int error_number_ = 0;
};

}  // namespace orvanta
