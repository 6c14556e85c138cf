#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "files/destination_care.h"
#include "files/folder_listing.h"
#include "files/temporary_names.h"
#include "files/unique_handle.h"

namespace orvanta {

namespace {

bool process_gone(std::uint64_t pid) {
    if (pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

void remove_stale_temporaries(const std::string& folder) {
    const UniqueHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return;
    FolderLister lister;
    lister.list(folder, true, [&](std::string_view name, EntryKind kind) {
        const std::uint64_t owner = temporary_owner(name);
        if (owner == 0 || kind != EntryKind::candidate || !process_gone(owner)) return;
        const std::string entry(name);
        struct stat status {};
        if (::fstatat(dir.get(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
            ::unlinkat(dir.get(), entry.c_str(), 0);
        }
    });
}

void sync_file_system(const std::string& folder) {
    const UniqueHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::syncfs(dir.get());
}

}  // namespace orvanta
