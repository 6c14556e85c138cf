#include "files/committed_files.h"

#include <vector>

#include "files/file_error.h"
#include "files/folder_listing.h"
#include "files/paths.h"
#include "files/spelling_key.h"

namespace orvanta {

namespace {

bool same_attributes(const FileState& a, const FileState& b) {
    return a.device == b.device && a.size == b.size && a.mode == b.mode && a.links == b.links &&
           a.modified_ns == b.modified_ns && a.changed_ns == b.changed_ns;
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

bool CommittedFiles::same_file(const std::string& final_path, const FileState& target,
                               const std::string& earlier) const {
    const FileState other = file_state(earlier);
    if (other.error != 0) return false;
    if (other.same_file(target)) return true;
    // Under made-up inode numbers, identical attributes and a name the
    // folder does not list as such: the file system answered for the name
    // with another entry.
    return made_up_inodes_ && same_attributes(other, target) && !listed_exactly(final_path);
}

void CommittedFiles::refuse_other_spelling(const std::string& final_path) const {
    {
        std::lock_guard lock(mutex_);
        if (sizes_.contains(final_path)) return;
        const std::optional<std::string> key = spelling_key(base_name(final_path));
        if (key && !keyless_committed_ && !keys_.contains(*key)) return;
    }
    const FileState target = file_state(final_path);
    if (target.error != 0) return;
    // The candidates are copied out, so the file system is asked unlocked.
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(mutex_);
        const auto [first, last] = by_size_.equal_range(target.size);
        for (auto it = first; it != last; ++it) candidates.push_back(it->second);
    }
    for (const std::string& earlier : candidates) {
        if (same_file(final_path, target, earlier)) {
            throw FileError(FileOperation::other_spelling, std::string(base_name(earlier)));
        }
    }
}

void CommittedFiles::record(const std::string& final_path, std::uint64_t size) {
    std::lock_guard lock(mutex_);
    if (const std::optional<std::string> key = spelling_key(base_name(final_path))) {
        keys_.insert(*key);
    } else {
        keyless_committed_ = true;
    }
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
