#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// What a run needs to know of the file system a folder lies on.
struct FileSystemFacts {
    // Requests go over a network or through a file system in user space
    // (FUSE): each waits for an answer, so many are kept in flight at once;
    // and syncfs may not reach the storage, so each file is flushed itself.
    bool remote = false;
    // The largest file it holds, where its type is known to limit it.
    std::optional<std::uint64_t> max_file_size;
};

// Looks at the folder's file system. A folder that cannot be looked at
// gives the facts of a local disk without limits.
FileSystemFacts examine_file_system(const std::string& folder);

// Whether the folder lies on a network or FUSE file system.
bool on_remote_file_system(const std::string& folder);

// Whether statfs's type number is that of a network or FUSE file system.
bool is_remote_type(std::int64_t statfs_type);

// The type of the file system mounted from device, as /proc/self/mountinfo
// (given as text) names it ("ext4", "vfat", "fuse.fusefat", "fuseblk"...).
std::optional<std::string> mount_type(std::string_view mountinfo, dev_t device);

// The largest file a file system of that mount type holds, when it is known
// to be smaller than any file a user would copy.
std::optional<std::uint64_t> file_size_limit(std::string_view mount_type);

}  // namespace orvanta
