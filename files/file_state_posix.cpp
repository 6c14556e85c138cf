#include <sys/stat.h>

#include <cerrno>

#include "files/file_state.h"
#include "files/posix_support.h"
#include "files/requests_under_way.h"

namespace orvanta {

namespace {

std::int64_t nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

}  // namespace

FileState stat_state(const struct stat& status) {
    return {0,
            static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<FileMode>(status.st_mode),
            static_cast<std::uint64_t>(status.st_nlink),
            nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

FileState file_state(const std::string& path, bool follow_links) {
    const AwaitingAnswer awaiting;
    struct stat status {};
    if ((follow_links ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) return {errno};
    return stat_state(status);
}

std::uint64_t device_of(const std::string& folder) {
    const AwaitingAnswer awaiting;
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_dev) : 0;
}

}  // namespace orvanta
