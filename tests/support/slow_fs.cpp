// A folder served again through FUSE, slowly: every request waits a given
// time before it is answered, as on a share across a network; writes may
// also be held to a given rate, as on a slow stick. For tests and
// benchmarks of runs whose files are not on a local disk.
//
//   orvanta-slowfs ROOT MOUNTPOINT DELAY_US [WRITE_BYTES_PER_SECOND] [FUSE options...]
//
// With ORVANTA_SLOWFS_FSYNC_LOG set, each fsync that reaches it appends the
// file's path to that log, so a test can tell what was flushed. With
// ORVANTA_SLOWFS_FLAKY_LISTING set to an error number, the listing of a
// folder fails once with that error part-way through, after its first
// batch of entries, as a network file system's listing may. With
// ORVANTA_SLOWFS_OUTAGE set to a file's path, writing "ERRNO MILLISECONDS"
// into that file (outside the mount) starts an outage: for that long every
// request fails with that error, as a share's client answers once its
// server has gone. The file is removed when the outage starts. With
// ORVANTA_SLOWFS_GATE set to a file's path, the operation that file names
// ("fsync", "rename" or "read", then maybe a file's name: "rename c3.txt", or the
// start of one: "fsync .orvanta-*") waits while the file exists: flushes held keep a run's files under their
// temporary names (a flush holds no lock on the folder), renames held keep
// the commits of a run in flight, reads held a name's work. The outage's
// control may name a path after the length ("5 60000 /dest/bad.jpg"): only
// requests on that path fail, as one bad file on a NAS whose every other
// request answers. With ORVANTA_SLOWFS_HOLD set to a file's path, every
// request waits while that file exists, unanswered and unfailed, as a
// hard-mounted share or a stuck client holds requests. With
// ORVANTA_SLOWFS_LOSE_REPLY set to a file's path, writing "OPERATION PREFIX"
// into it ("create copy_report_", "rename copy_report_") makes the next
// such operation on a name starting with PREFIX happen, and then answer
// EIO, as a reply lost with the connection; the file is removed then.
//
// Requests are answered by many threads at once (-o max_threads=N), as a
// server answers many clients.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string root;
std::chrono::microseconds delay{0};
long long write_rate = 0;  // bytes a second; 0 for no limit

std::string real(const char* path) { return root + path; }

using Clock = std::chrono::steady_clock;
const char* outage_control = nullptr;
std::mutex outage_mutex;
Clock::time_point outage_until;
int outage_error = 0;

std::string outage_path;  // the one path that fails; empty for all

// The error a request on path meets during an outage, or 0.
int outage(const char* path) {
    if (outage_control == nullptr) return 0;
    const std::lock_guard lock(outage_mutex);
    if (std::FILE* control = std::fopen(outage_control, "r")) {
        int error = 0;
        long long milliseconds = 0;
        char only[4096] = {};
        const int fields = std::fscanf(control, "%d %lld %4095s", &error, &milliseconds, only);
        if (fields >= 2) {
            outage_error = error;
            outage_until = Clock::now() + std::chrono::milliseconds(milliseconds);
            outage_path = fields == 3 ? only : "";
        }
        std::fclose(control);
        ::unlink(outage_control);
    }
    if (!outage_path.empty() && (path == nullptr || outage_path != path)) return 0;
    return Clock::now() < outage_until ? outage_error : 0;
}

const char* hold = nullptr;

// Holds every request while the hold file exists.
void wait_while_held() {
    while (hold != nullptr && ::access(hold, F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Waits as a request over a network does; 0, or minus the outage's error.
int wait_for_answer(const char* path = nullptr) {
    wait_while_held();
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    return -outage(path);
}

const char* lose_reply = nullptr;
std::mutex lose_mutex;

// Whether the reply of this operation on path is to be lost: its control
// names the operation and a prefix of the path's last name. Once.
bool reply_lost(const char* operation, const char* path) {
    if (lose_reply == nullptr) return false;
    const std::lock_guard lock(lose_mutex);
    std::FILE* control = std::fopen(lose_reply, "r");
    if (control == nullptr) return false;
    char named[16] = {};
    char prefix[256] = {};
    const bool read = std::fscanf(control, "%15s %255s", named, prefix) == 2;
    std::fclose(control);
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    if (!read || std::strcmp(named, operation) != 0 || std::strncmp(name, prefix, std::strlen(prefix)) != 0) {
        return false;
    }
    ::unlink(lose_reply);
    return true;
}

int result(int value) { return value < 0 ? -errno : value; }

int fs_getattr(const char* path, struct stat* status, fuse_file_info* info) {
    if (const int failed = wait_for_answer(path)) return failed;
    if (info != nullptr) return result(::fstat(static_cast<int>(info->fh), status));
    return result(::lstat(real(path).c_str(), status));
}

int fs_readlink(const char* path, char* buffer, size_t size) {
    if (const int failed = wait_for_answer()) return failed;
    const ssize_t length = ::readlink(real(path).c_str(), buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

int flaky_listing = 0;  // an error number, or 0

struct OpenFolder {
    DIR* dir;
    bool failed_once = false;
};

int fs_opendir(const char* path, fuse_file_info* info) {
    if (const int failed = wait_for_answer()) return failed;
    DIR* dir = ::opendir(real(path).c_str());
    if (dir == nullptr) return -errno;
    info->fh = reinterpret_cast<std::uint64_t>(new OpenFolder{dir});
    return 0;
}

// Entries are given with their offsets, so the kernel asks for a large
// folder batch by batch, each a request of its own.
int fs_readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* info,
               fuse_readdir_flags) {
    if (const int failed = wait_for_answer()) return failed;
    auto* folder = reinterpret_cast<OpenFolder*>(info->fh);
    if (offset > 0 && flaky_listing != 0 && !folder->failed_once) {
        folder->failed_once = true;
        return -flaky_listing;
    }
    ::seekdir(folder->dir, offset);
    while (const dirent* entry = ::readdir(folder->dir)) {
        struct stat status {};
        status.st_ino = entry->d_ino;
        status.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &status, ::telldir(folder->dir), static_cast<fuse_fill_dir_flags>(0)) != 0) {
            break;
        }
    }
    return 0;
}

int fs_releasedir(const char*, fuse_file_info* info) {
    auto* folder = reinterpret_cast<OpenFolder*>(info->fh);
    ::closedir(folder->dir);
    delete folder;
    return 0;
}

int fs_open(const char* path, fuse_file_info* info) {
    if (const int failed = wait_for_answer(path)) return failed;
    const int fd = ::open(real(path).c_str(), info->flags);
    if (fd < 0) return -errno;
    info->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

int fs_create(const char* path, mode_t mode, fuse_file_info* info) {
    if (const int failed = wait_for_answer(path)) return failed;
    const int fd = ::open(real(path).c_str(), info->flags, mode);
    if (fd < 0) return -errno;
    if (reply_lost("create", path)) {
        ::close(fd);
        return -EIO;
    }
    info->fh = static_cast<std::uint64_t>(fd);
    return 0;
}

void wait_at_gate(const char* operation, const char* path);

int fs_read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    if (const int failed = wait_for_answer(path)) return failed;
    wait_at_gate("read", path);
    return result(static_cast<int>(::pread(static_cast<int>(info->fh), buffer, size, offset)));
}

int fs_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    if (const int failed = wait_for_answer()) return failed;
    if (write_rate > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(size) * 1'000'000 / write_rate));
    }
    return result(static_cast<int>(::pwrite(static_cast<int>(info->fh), buffer, size, offset)));
}

int fs_release(const char*, fuse_file_info* info) {
    ::close(static_cast<int>(info->fh));
    return 0;
}

const char* gate = nullptr;

// Waits while the gate file names this operation, and, where it names a
// file too, this operation on that file (the last part of its path), or on
// every file whose name starts so where the name ends in "*".
void wait_at_gate(const char* operation, const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* file_name = slash == nullptr ? path : slash + 1;
    while (gate != nullptr) {
        std::FILE* file = std::fopen(gate, "r");
        if (file == nullptr) return;
        char held[16] = {};
        char only[256] = {};
        const int read = std::fscanf(file, "%15s %255s", held, only);
        const std::size_t only_length = std::strlen(only);
        const bool starts_only = only_length > 0 && only[only_length - 1] == '*';
        const bool names_it = starts_only ? std::strncmp(only, file_name, only_length - 1) == 0
                                          : std::strcmp(only, file_name) == 0;
        const bool holds = read >= 1 && std::strcmp(held, operation) == 0 && (read < 2 || names_it);
        std::fclose(file);
        if (!holds) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int fs_fsync(const char* path, int, fuse_file_info* info) {
    if (const int failed = wait_for_answer()) return failed;
    wait_at_gate("fsync", path);
    if (const char* log = std::getenv("ORVANTA_SLOWFS_FSYNC_LOG")) {
        static std::mutex log_mutex;
        const std::lock_guard lock(log_mutex);
        if (std::FILE* out = std::fopen(log, "a")) {
            std::fprintf(out, "%s\n", path);
            std::fclose(out);
        }
    }
    return result(::fsync(static_cast<int>(info->fh)));
}

int fs_statfs(const char* path, struct statvfs* status) {
    if (const int failed = wait_for_answer()) return failed;
    return result(::statvfs(real(path).c_str(), status));
}

int fs_mkdir(const char* path, mode_t mode) {
    if (const int failed = wait_for_answer()) return failed;
    return result(::mkdir(real(path).c_str(), mode));
}

int fs_unlink(const char* path) {
    if (const int failed = wait_for_answer()) return failed;
    return result(::unlink(real(path).c_str()));
}

int fs_rmdir(const char* path) {
    if (const int failed = wait_for_answer()) return failed;
    return result(::rmdir(real(path).c_str()));
}

int fs_rename(const char* from, const char* to, unsigned int flags) {
    if (const int failed = wait_for_answer(to)) return failed;
    if (flags != 0) return -EINVAL;
    wait_at_gate("rename", to);
    const int renamed = result(::rename(real(from).c_str(), real(to).c_str()));
    if (renamed == 0 && reply_lost("rename", to)) return -EIO;
    return renamed;
}

int fs_chmod(const char* path, mode_t mode, fuse_file_info* info) {
    if (const int failed = wait_for_answer()) return failed;
    if (info != nullptr) return result(::fchmod(static_cast<int>(info->fh), mode));
    return result(::chmod(real(path).c_str(), mode));
}

int fs_truncate(const char* path, off_t size, fuse_file_info* info) {
    if (const int failed = wait_for_answer()) return failed;
    if (info != nullptr) return result(::ftruncate(static_cast<int>(info->fh), size));
    return result(::truncate(real(path).c_str(), size));
}

int fs_utimens(const char* path, const timespec times[2], fuse_file_info*) {
    if (const int failed = wait_for_answer()) return failed;
    return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROOT MOUNTPOINT DELAY_US [WRITE_BYTES_PER_SECOND] [FUSE options...]\n",
                     argv[0]);
        return 2;
    }
    char* resolved = ::realpath(argv[1], nullptr);
    if (resolved == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    root = resolved;
    std::free(resolved);
    delay = std::chrono::microseconds(std::atoll(argv[3]));
    if (const char* error = std::getenv("ORVANTA_SLOWFS_FLAKY_LISTING")) flaky_listing = std::atoi(error);
    outage_control = std::getenv("ORVANTA_SLOWFS_OUTAGE");
    gate = std::getenv("ORVANTA_SLOWFS_GATE");
    hold = std::getenv("ORVANTA_SLOWFS_HOLD");
    lose_reply = std::getenv("ORVANTA_SLOWFS_LOSE_REPLY");
    int next = 4;
    if (argc > next && argv[next][0] != '-') write_rate = std::atoll(argv[next++]);

    fuse_operations operations{};
    operations.getattr = fs_getattr;
    operations.readlink = fs_readlink;
    operations.opendir = fs_opendir;
    operations.readdir = fs_readdir;
    operations.releasedir = fs_releasedir;
    operations.open = fs_open;
    operations.create = fs_create;
    operations.read = fs_read;
    operations.write = fs_write;
    operations.release = fs_release;
    operations.fsync = fs_fsync;
    operations.statfs = fs_statfs;
    operations.mkdir = fs_mkdir;
    operations.unlink = fs_unlink;
    operations.rmdir = fs_rmdir;
    operations.rename = fs_rename;
    operations.chmod = fs_chmod;
    operations.truncate = fs_truncate;
    operations.utimens = fs_utimens;

    std::vector<char*> fuse_argv{argv[0], argv[2]};
    for (int i = next; i < argc; ++i) fuse_argv.push_back(argv[i]);
    return fuse_main(static_cast<int>(fuse_argv.size()), fuse_argv.data(), &operations, nullptr);
}
