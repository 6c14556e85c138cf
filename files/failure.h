#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orvanta {

// What failed in one name's work, as a value that can cross to another
// process: which layer's catalogue describes it and its entry there, the
// path, the system's error number, and what in particular (a library's
// message, figures such as sizes). The sentence is made from it by the
// catalogue, nowhere else.
struct Failure {
    enum class Domain : std::uint32_t { file = 1, image = 2 };
    Domain domain = Domain::file;
    std::uint32_t code = 0;  // a FileOperation or an ImageFailure
    std::string path;
    int error_number = 0;
    std::string detail;
    std::array<std::uint64_t, 3> figures{};

    friend bool operator==(const Failure&, const Failure&) = default;
};

}  // namespace orvanta
