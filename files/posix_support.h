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

// The file system mounted from device, as /proc/self/mountinfo (given as
// text) names it: its type ("ext4", "vfat", "fuse.fusefat", "fuseblk"...)
// and where it is mounted.
struct MountEntry {
    std::string type;
    std::string mount_point;

    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};
std::optional<MountEntry> mount_of(std::string_view mountinfo, std::uint64_t device);
// The mount whose folder holds the absolute path: for a folder that cannot
// be looked at.
std::optional<MountEntry> mount_holding(std::string_view mountinfo, std::string_view path);
// Whether a mount of that type reaches its files over a network or through
// FUSE.
bool remote_mount_type(std::string_view type);

// Whether the folder lies on an SMB share reached through libsmbclient, as
// the mount it lies on tells: smbnetfs, or GVfs's FUSE folder, where each
// share has a folder of its own named "smb-share:server=...". The kernel's
// own client (cifs, smb3) is not.
bool through_libsmbclient(const MountEntry& mount, std::string_view folder);

}  // namespace orvanta
