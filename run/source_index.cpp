#include "run/source_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "run/paths.h"
#include "run/unique_fd.h"

namespace orvanta {

namespace {

constexpr std::size_t kNameBlockSize = 64 * 1024;

// Opens a folder for listing. A path longer than the system accepts in one
// piece is opened one component at a time, so depth never stops the walk.
UniqueFd open_folder(const std::string& path, bool follow_link) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
    UniqueFd fd(::open(path.c_str(), flags));
    if (fd || errno != ENAMETOOLONG) return fd;

    UniqueFd current(::open(path.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t pos = 0;
    while (current && pos < path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > pos) {
            const std::string part = path.substr(pos, end - pos);
            // The start folder itself may be a link the user chose; below it no link is taken.
            const bool last = end == path.size();
            current = UniqueFd(::openat(current.get(), part.c_str(), last ? flags : flags & ~O_NOFOLLOW));
        }
        pos = end + 1;
    }
    return current;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

enum class EntryKind { candidate, folder, link_to_folder };

EntryKind kind_of(int dir_fd, const dirent& entry) {
    struct stat st {};
    switch (entry.d_type) {
        case DT_DIR:
            return EntryKind::folder;
        case DT_LNK:
            return ::fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)
                       ? EntryKind::link_to_folder
                       : EntryKind::candidate;
        case DT_UNKNOWN:
            // Some file systems do not give the kind in the listing.
            if (::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::candidate;
            if (S_ISDIR(st.st_mode)) return EntryKind::folder;
            if (S_ISLNK(st.st_mode)) {
                return ::fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)
                           ? EntryKind::link_to_folder
                           : EntryKind::candidate;
            }
            return EntryKind::candidate;
        default:
            return EntryKind::candidate;
    }
}

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

std::optional<std::string> SourceIndex::find(std::string_view name) const {
    const auto hit = folder_of_.find(name);
    if (hit == folder_of_.end()) return std::nullopt;
    return join_path(folders_[hit->second], name);
}

std::string_view SourceIndex::store_name(std::string_view name) {
    if (name_blocks_.empty() || kNameBlockSize - block_used_ < name.size()) {
        name_blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(kNameBlockSize, name.size())));
        block_used_ = 0;
    }
    char* place = name_blocks_.back().get() + block_used_;
    std::memcpy(place, name.data(), name.size());
    block_used_ += name.size();
    return {place, name.size()};
}

SourceIndex scan_source_directory(const std::string& src_dir) {
    SourceIndex index;
    index.folders_.push_back(src_dir);
    // Folders still to visit, the next on top: an explicit stack, so no depth
    // of tree can overflow the call stack.
    std::vector<std::uint32_t> pending{0};
    std::vector<std::string> subfolders;

    while (!pending.empty()) {
        const std::uint32_t folder = pending.back();
        pending.pop_back();

        UniqueFd fd = open_folder(index.folders_[folder], folder == 0);
        if (!fd) continue;
        const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
        if (!dir) continue;
        static_cast<void>(fd.release());

        subfolders.clear();
        while (const dirent* entry = ::readdir(dir.get())) {
            if (is_dot_or_dot_dot(entry->d_name)) continue;
            switch (kind_of(::dirfd(dir.get()), *entry)) {
                case EntryKind::folder:
                    subfolders.emplace_back(entry->d_name);
                    break;
                case EntryKind::link_to_folder:
                    break;
                case EntryKind::candidate: {
                    const std::string_view name(entry->d_name);
                    if (!index.folder_of_.contains(name)) {
                        index.folder_of_.emplace(index.store_name(name), folder);
                    }
                    break;
                }
            }
        }

        for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub) {
            pending.push_back(static_cast<std::uint32_t>(index.folders_.size()));
            index.folders_.push_back(join_path(index.folders_[folder], *sub));
        }
    }
    return index;
}

}  // namespace orvanta
