#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_state.h"

// What only the POSIX parts of the file layer (the *_posix.cpp files)
// share.
namespace orvanta {

FileState stat_state(const struct stat& status);

// The process's umask, read without changing it (from /proc/self/status):
// setting it to learn it would, for that moment, strip the user's umask
// from files other threads create. Only without /proc is it read by
// setting it back at once.
mode_t current_umask();

// Whether statfs's type number is that of a network or FUSE file system.
bool is_remote_type(std::int64_t statfs_type);

// The type of the file system mounted from device, as /proc/self/mountinfo
// (given as text) names it ("ext4", "vfat", "fuse.fusefat", "fuseblk"...).
std::optional<std::string> mount_type(std::string_view mountinfo, std::uint64_t device);

}  // namespace orvanta
