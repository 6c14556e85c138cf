#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/folder_listing.h"
#include "files/paths.h"

namespace orvanta {

// What one listing of a folder gives the scan: the names of its candidates
// end to end with each one's length, and its sub-folders' names, each in
// listing order. Lengths are as wide as the longest name a system allows.
struct FolderEntries {
    std::string names;
    std::vector<std::uint16_t> lengths;
    std::vector<std::string> subfolders;

    void add(std::string_view name, EntryKind kind) {
        if (kind == EntryKind::candidate && name.size() <= kMaxNameBytes) {
            names.append(name);
            lengths.push_back(static_cast<std::uint16_t>(name.size()));
        } else if (kind == EntryKind::folder) {
            subfolders.emplace_back(name);
        }
    }
};
static_assert(kMaxNameBytes <= UINT16_MAX, "a name's length must fit its entry");

// Lists folders for the scan; each listing thread has one of its own.
class FolderReader {
public:
    virtual ~FolderReader() = default;
    // Adds the folder's entries to into. A link is followed only where
    // follow_link says so (the starting folder). Returns 0 when the whole
    // folder was listed, or the system's error code of what failed.
    virtual int read(const std::string& path, bool follow_link, FolderEntries& into) = 0;
};

// The system's own listing.
std::unique_ptr<FolderReader> make_system_folder_reader();

}  // namespace orvanta
