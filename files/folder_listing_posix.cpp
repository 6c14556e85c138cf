#include "files/folder_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "files/interrupted.h"
#include "files/unique_handle.h"

namespace orvanta {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kTransientRetries = 5;

bool leads_to_folder(int dir_fd, const char* name) {
    struct stat st {};
    return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FolderLister::FolderLister() : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

long FolderLister::read_batch(int fd) {
    for (int attempt = 0;; ++attempt) {
        const long got =
            retry_interrupted([&] { return ::syscall(SYS_getdents64, fd, buffer_.get(), kBufferSize); });
        if (got >= 0) return got;
        // A refusal that says "not now" (a network file system's, say) is
        // asked again, a few times, from where the listing stands; any other
        // error ends it with what was listed, as for a folder that cannot be
        // listed at all.
        if (errno != EAGAIN || attempt == kTransientRetries) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
}

// A path longer than the system accepts in one piece is opened in pieces
// that it does accept, each relative to the folder before, so depth never
// stops the walk.
int FolderLister::open_folder(const std::string& path, bool follow_link) const {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;

    UniqueHandle current(::open(path.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t pos = path.find_first_not_of('/');
    while (current && pos < path.size()) {
        std::size_t end = path.size();
        if (end - pos >= PATH_MAX) {
            end = path.rfind('/', pos + PATH_MAX - 1);
            if (end == std::string::npos || end <= pos) {
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const std::string piece = path.substr(pos, end - pos);
        // Links above the folder itself are the user's own path to it.
        const int piece_flags = end == path.size() ? flags : flags & ~O_NOFOLLOW;
        current = UniqueHandle(::openat(current.get(), piece.c_str(), piece_flags));
        pos = path.find_first_not_of('/', end);
    }
    return current.release();
}

EntryKind FolderLister::kind_of(int dir_fd, const char* name, unsigned char type) {
    switch (type) {
        case DT_DIR:
            return EntryKind::folder;
        case DT_LNK:
            return leads_to_folder(dir_fd, name) ? EntryKind::link_to_folder : EntryKind::candidate;
        case DT_UNKNOWN: {
            // Some file systems leave the kind out of the listing.
            struct stat st {};
            if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::candidate;
            if (S_ISDIR(st.st_mode)) return EntryKind::folder;
            if (S_ISLNK(st.st_mode) && leads_to_folder(dir_fd, name)) return EntryKind::link_to_folder;
            return EntryKind::candidate;
        }
        default:
            return EntryKind::candidate;
    }
}

}  // namespace orvanta
