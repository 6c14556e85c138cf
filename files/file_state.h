#pragma once

#include <cstdint>
#include <string>

namespace orvanta {

// The kind and permission bits of a file, as POSIX spells them. On Windows
// a file is 0444 when read-only and 0666 otherwise, its only attribute that
// a copy carries.
using FileMode = std::uint32_t;
inline constexpr FileMode kModeKindMask = 0170000;
inline constexpr FileMode kModeRegular = 0100000;
inline constexpr FileMode kModeFolder = 0040000;
inline constexpr FileMode kModeLink = 0120000;
inline constexpr FileMode kOwnerWrite = 0200;

// What a path leads to, as far as telling one file from another and a
// changed file from itself goes. On Windows the device is the volume's
// serial number and the inode the file's index on it.
struct FileState {
    int error = 0;  // the system's error code when it could not be looked at; 0 when it could
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    FileMode mode = 0;
    std::uint64_t links = 0;
    std::int64_t modified_ns = 0;  // nanoseconds since 1970-01-01 UTC, on every system
    std::int64_t changed_ns = 0;

    bool regular() const { return (mode & kModeKindMask) == kModeRegular; }
    bool folder() const { return (mode & kModeKindMask) == kModeFolder; }
    bool same_file(const FileState& other) const { return device == other.device && inode == other.inode; }
    friend bool operator==(const FileState&, const FileState&) = default;
};

// The state of the file at path; a link is followed unless follow_links is
// false, and then describes itself.
FileState file_state(const std::string& path, bool follow_links = true);

// The device (volume) the folder lies on; 0 when it cannot be looked at.
std::uint64_t device_of(const std::string& folder);

}  // namespace orvanta
