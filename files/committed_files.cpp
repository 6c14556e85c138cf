#include "files/committed_files.h"

#include <sys/stat.h>

#include "files/file_error.h"
#include "files/folder_listing.h"
#include "files/paths.h"

namespace orvanta {

namespace {

bool same_attributes(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_size == b.st_size && a.st_mode == b.st_mode && a.st_nlink == b.st_nlink &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the folder lists an entry spelled exactly as the path's last part.
bool listed_exactly(const std::string& path) {
    const std::string_view name = base_name(path);
    bool found = false;
    FolderLister lister;
    lister.list(parent_folder(path), true, [&](std::string_view entry, EntryKind) { found = found || entry == name; });
    return found;
}

}  // namespace

bool CommittedFiles::same_file(const std::string& final_path, const struct stat& target,
                               const std::string& earlier) const {
    struct stat other {};
    if (::stat(earlier.c_str(), &other) != 0) return false;
    if (other.st_dev == target.st_dev && other.st_ino == target.st_ino) return true;
    // Under made-up inode numbers, identical attributes and a name the
    // folder does not list as such: the file system answered for the name
    // with another entry.
    return made_up_inodes_ && same_attributes(other, target) && !listed_exactly(final_path);
}

void CommittedFiles::refuse_other_spelling(const std::string& final_path) const {
    if (sizes_.contains(final_path)) return;
    struct stat target {};
    if (::stat(final_path.c_str(), &target) != 0) return;
    const auto [first, last] = by_size_.equal_range(static_cast<std::uint64_t>(target.st_size));
    for (auto it = first; it != last; ++it) {
        if (same_file(final_path, target, it->second)) {
            throw FileError(FileOperation::other_spelling, std::string(base_name(it->second)));
        }
    }
}

void CommittedFiles::record(const std::string& final_path, std::uint64_t size) {
    const auto [entry, added] = sizes_.try_emplace(final_path, size);
    if (!added) {
        // Committed again: its earlier size no longer stands.
        const auto [first, last] = by_size_.equal_range(entry->second);
        for (auto it = first; it != last; ++it) {
            if (it->second == final_path) {
                by_size_.erase(it);
                break;
            }
        }
        entry->second = size;
    }
    by_size_.emplace(size, final_path);
}

}  // namespace orvanta
