#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvanta {

// The failure of one name's file work; what() is the description that ends
// up in that name's row.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "{what}: {path}: {the system's own error text}"
[[noreturn]] void throw_system_error(std::string_view what, std::string_view path, int error_number);

}  // namespace orvanta
