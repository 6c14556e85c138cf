#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/system_errors.h"

namespace orvanta {

// What a run needs to know of the file system a folder lies on.
struct FileSystemFacts {
    // Requests go over a network or through a file system in user space
    // (FUSE): each waits for an answer, so many are kept in flight at once.
    bool remote = false;
    // A share reached over a network: a request that fails for the network,
    // or that is not answered, means the share is away for a while, and is
    // waited for. A FUSE file system on a disk of this machine (fuseblk:
    // ntfs-3g, exfat-fuse) is remote but no share: a stick pulled out fails
    // its names at once.
    bool network = false;
    // Nothing flushes the whole file system to its storage (syncfs may not
    // reach it over a network or through FUSE, and Windows has no such call
    // for a user): each file is flushed itself before it counts as copied.
    bool flush_each_file = false;
    // The largest file it holds, where its type is known to limit it.
    std::optional<std::uint64_t> max_file_size;
    // FUSE's FAT driver answers "not permitted" once its disk is full.
    bool full_says_not_permitted = false;
    // An SMB share reached through libsmbclient (smbnetfs, GVfs). It cannot
    // hold names with \ : * ? " < > | or a control character, and takes a
    // request for one badly (smbnetfs answers every request with EIO for
    // seconds after): such a name is refused before any request is made for
    // it. And libsmbclient answers "invalid argument" for a connection that
    // has gone. The kernel's client maps those characters to others the
    // share holds, and answers for itself.
    bool refuses_share_names = false;
    // A share reached through a FUSE client: files read whole are read past
    // the page cache (WholeRead::direct), all of a read's pieces asked for
    // at once.
    bool reads_past_cache = false;

    // What the system's error code of a failure here means.
    ErrorKind kind_of(int code) const;
};

// Looks at the folder's file system. A folder that cannot be looked at
// gives the facts of a local disk without limits.
FileSystemFacts examine_file_system(const std::string& folder);

// Whether the folder lies on a network or FUSE file system.
bool on_remote_file_system(const std::string& folder);

// Whether the file system of folder answers a request: it is asked for a
// name no file has, which no cache of its answers can give.
bool file_system_answers(const std::string& folder, const FileSystemFacts& facts);

// The largest file a file system of that type holds, when it is known to be
// smaller than any file a user would copy. The type as Linux's mount table
// ("vfat", "fuse.fusefat") or Windows ("FAT32") names it.
std::optional<std::uint64_t> file_size_limit(std::string_view type);

}  // namespace orvanta
