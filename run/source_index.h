#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system_facts.h"
#include "run/folder_reader.h"
#include "run/name_table.h"

namespace orvanta {

using MakeFolderReader = std::function<std::unique_ptr<FolderReader>()>;
class RunWaits;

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

private:
    friend SourceIndex scan_folder_tree(const std::string& src_dir, const FileSystemFacts& source,
                                        const MakeFolderReader& make_reader, RunWaits* waits);

    std::vector<std::string> folders_;
    NameTable names_;
    bool remote_ = false;
};

// Walks the tree below src_dir depth-first in pre-order, each folder listed
// once in the file system's order, its files taken before its sub-folders;
// the first occurrence of a name wins. Links to folders are not followed.
// Folders that cannot be listed contribute nothing (not even what was
// listed before the failure); a missing src_dir gives an empty index.
// Never fails.
//
// The calling thread makes no request itself: folders are listed on other
// threads, ahead of the walk, one in the walk's order and one from the
// other end of the tree on a local disk, many at once on a network or FUSE
// file system, where a listing mostly waits for answers; the calling thread
// indexes what they list, waiting with waits (see RunWaits). A listing that
// fails because the share went away is made again once the share answers,
// with every other listing that failed so: a blink costs one wait. A
// listing that fails so again while the share answers leaves its folder
// out. A wait that ends without its answer (a cancel while the share does
// not answer) ends the scan with what it has.
SourceIndex scan_source_directory(const std::string& src_dir, const FileSystemFacts& source, RunWaits& waits);
// The same, its file system looked at here, with no one to wait for.
SourceIndex scan_source_directory(const std::string& src_dir);

// The same walk, listing each folder with a reader that make_reader gives
// (one per listing thread).
SourceIndex scan_folder_tree(const std::string& src_dir, const FileSystemFacts& source,
                             const MakeFolderReader& make_reader, RunWaits* waits = nullptr);
SourceIndex scan_folder_tree(const std::string& src_dir, bool remote, const MakeFolderReader& make_reader);

}  // namespace orvanta
