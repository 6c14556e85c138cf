#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/name_table.h"

namespace orvanta {

// Bare file name -> full path of its first occurrence in a folder tree.
// Each folder's path is stored once and each name once.
class SourceIndex {
public:
    std::optional<std::string> find(std::string_view name) const;
    std::size_t size() const { return names_.size(); }

private:
    friend SourceIndex scan_source_directory(const std::string& src_dir);

    std::vector<std::string> folders_;
    NameTable names_;
};

// Walks the tree below src_dir depth-first in pre-order, each folder listed
// once in the file system's order, its files taken before its sub-folders;
// the first occurrence of a name wins. Links to folders are not followed.
// Folders that cannot be listed are passed over; a missing src_dir gives an
// empty index. Never fails.
SourceIndex scan_source_directory(const std::string& src_dir);

}  // namespace orvanta
