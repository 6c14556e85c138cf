#include "files/destination_care.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "files/folder_listing.h"
#include "files/unique_fd.h"

namespace orvanta {

namespace {

// The process number in ".orvanta-PID-N.tmp", or 0 when name is not such a file.
pid_t temporary_owner(std::string_view name) {
    constexpr std::string_view kPrefix = ".orvanta-";
    constexpr std::string_view kSuffix = ".tmp";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0) return 0;
    for (const char c : name.substr(dash + 1)) {
        if (c < '0' || c > '9') return 0;
    }
    return pid;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void remove_stale_temporaries(const std::string& folder) {
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return;
    FolderLister lister;
    lister.list(folder, true, [&](std::string_view name, EntryKind kind) {
        const pid_t owner = temporary_owner(name);
        if (owner == 0 || kind != EntryKind::candidate || !process_gone(owner)) return;
        const std::string entry(name);
        struct stat status {};
        if (::fstatat(dir.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
            ::unlinkat(dir.get(), entry.c_str(), 0);
        }
    });
}

void sync_file_system(const std::string& folder) {
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::syncfs(dir.get());
}

}  // namespace orvanta
