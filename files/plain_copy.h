#pragma once

#include <atomic>
#include <string>

#include "files/file_system_facts.h"
#include "files/pending_file.h"

namespace orvanta {

// Copies the file's bytes and permission bits (not its times, and never the
// setuid and setgid bits) to dest_path,
// replacing the file there. A link as source is followed; an existing folder
// at dest_path receives the copy inside it under the source's name. Copying a
// file onto itself, or anything that is not a regular file, fails.
// Throws FileError with a description of what failed.
void copy_file_plain(const std::string& src_path, const std::string& dest_path);

class SourceFile;

// The same copy, left under its temporary name to be committed later. A
// file larger than the destination's file system holds fails before
// anything is written. The copy goes in pieces of a few MiB: once stop is
// set, it ends after the piece under way (its file removed, the failure
// ECANCELED), so a cancelled run does not wait for a large file. Where the
// destination flushes each file, the copy is flushed before it is closed.
PreparedFile prepare_plain_copy(const SourceFile& source, const std::string& dest_path,
                                const FileSystemFacts& destination, const std::atomic<bool>* stop = nullptr);

}  // namespace orvanta
