#include "files/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <thread>

#include "files/interrupted.h"
#include "files/unique_handle.h"
#include "files/requests_under_way.h"

namespace orvanta {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kTransientRetries = 5;

// The record layout that getdents64 fills in.
struct Dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool leads_to_folder(int dir_fd, const char* name) {
    struct stat st {};
    return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Fills bytes with the next batch of entries; 0 at the end, minus the
// system's error code on an error that asking again does not mend.
long read_batch(int fd, char* bytes) {
    for (int attempt = 0;; ++attempt) {
        const long got = retry_interrupted([&] { return ::syscall(SYS_getdents64, fd, bytes, kBufferSize); });
        if (got >= 0) return got;
        // A refusal that says "not now" (a network file system's, say) is
        // asked again, a few times, from where the listing stands.
        if (errno != EAGAIN || attempt == kTransientRetries) return -errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
}

// A path longer than the system accepts in one piece is opened in pieces
// that it does accept, each relative to the folder before, so depth never
// stops the walk.
int open_folder(const std::string& path, bool follow_link) {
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

EntryKind kind_of(int dir_fd, const char* name, unsigned char type) {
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

}  // namespace

struct FolderLister::Buffer {
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kBufferSize);
};

FolderLister::FolderLister() : buffer_(std::make_unique<Buffer>()) {}

FolderLister::~FolderLister() = default;

int FolderLister::list(const std::string& path, bool follow_link, const Visit& visit) {
    // Each batch, with what its entries' kinds ask, is one request.
    std::optional<AwaitingAnswer> awaiting(std::in_place);
    const UniqueHandle fd(open_folder(path, follow_link));
    if (!fd) return errno;
    char* const bytes = buffer_->bytes.get();
    for (;;) {
        awaiting.emplace();
        const long got = read_batch(fd.get(), bytes);
        if (got == 0) return 0;
        if (got < 0) return static_cast<int>(-got);
        for (long pos = 0; pos < got;) {
            const auto* entry = reinterpret_cast<const Dirent64*>(bytes + pos);
            pos += entry->d_reclen;
            if (is_dot_or_dot_dot(entry->d_name)) continue;
            visit(std::string_view(entry->d_name), kind_of(fd.get(), entry->d_name, entry->d_type));
        }
    }
}

}  // namespace orvanta
