#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_error.h"
#include "run/folder_reader.h"
#include "run/name_table.h"

namespace orvanta {

using MakeFolderReader = std::function<std::unique_ptr<FolderReader>()>;
class ShareWaits;

// Bare file name -> full path of its first occurrence in a folder tree.
// Each folder's path is stored once and each name once.
class SourceIndex {
public:
    std::optional<std::string> find(std::string_view name) const;
    std::size_t size() const { return names_.size(); }
    // Whether the tree lies on a network or FUSE file system.
    bool remote() const { return remote_; }
    // The folder the tree was walked from.
    const std::string& root() const { return folders_.front(); }
    // Why some folders could not be listed, where the share they lie on
    // stopped answering past the run's wait: the first such folder's
    // failure. A name not found may then be in one of them.
    const std::optional<FileError>& unlisted() const { return unlisted_; }

private:
    friend SourceIndex scan_folder_tree(const std::string& src_dir, bool remote, const MakeFolderReader& make_reader,
                                        ShareWaits* share_waits);

    std::vector<std::string> folders_;
    NameTable names_;
    bool remote_ = false;
    std::optional<FileError> unlisted_;
};

// Walks the tree below src_dir depth-first in pre-order, each folder listed
// once in the file system's order, its files taken before its sub-folders;
// the first occurrence of a name wins. Folders are listed ahead of the walk
// on other threads: one on a local disk, many on a network or FUSE file
// system, where each listing mostly waits for answers. Links to folders are not followed.
// Folders that cannot be listed contribute nothing (not even what was
// listed before the failure); a missing src_dir gives an empty index. A
// listing that fails because the share went away is made again once the
// share answers, for as long as share_waits waits for it (without, or past
// that, the folder is left out, and said to be). Never fails.
SourceIndex scan_source_directory(const std::string& src_dir, ShareWaits* share_waits = nullptr);

// The same walk, listing each folder with a reader that make_reader gives
// (one per listing thread); remote: whether many listings are kept in flight.
SourceIndex scan_folder_tree(const std::string& src_dir, bool remote, const MakeFolderReader& make_reader,
                             ShareWaits* share_waits = nullptr);

}  // namespace orvanta
