#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvanta {

// Bare file name -> full path of its first occurrence in a folder tree.
// Each folder's path is stored once and each name once, in blocks, so a
// tree of many files costs little more than its names.
class SourceIndex {
public:
    std::optional<std::string> find(std::string_view name) const;
    std::size_t size() const { return folder_of_.size(); }

private:
    friend SourceIndex scan_source_directory(const std::string& src_dir);

    std::string_view store_name(std::string_view name);

    std::vector<std::string> folders_;
    std::vector<std::unique_ptr<char[]>> name_blocks_;
    std::size_t block_used_ = 0;
    std::unordered_map<std::string_view, std::uint32_t> folder_of_;
};

// Walks the tree below src_dir depth-first in pre-order, each folder listed
// once in the file system's order, its files taken before its sub-folders;
// the first occurrence of a name wins. Links to folders are not followed.
// Folders that cannot be listed are passed over; a missing src_dir gives an
// empty index. Never fails.
SourceIndex scan_source_directory(const std::string& src_dir);

}  // namespace orvanta
