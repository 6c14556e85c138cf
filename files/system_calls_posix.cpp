#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>

#include "files/system_calls.h"
#include "files/requests_under_way.h"

namespace orvanta {

std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::uint64_t current_process_id() noexcept { return static_cast<std::uint64_t>(::getpid()); }

std::string process_space() {
    std::string space;
    if (std::FILE* boot = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
        char id[64] = {};
        if (std::fgets(id, sizeof id, boot) != nullptr) space = id;
        std::fclose(boot);
    }
    char namespace_id[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", namespace_id, sizeof namespace_id - 1);
    if (length > 0) space.append(namespace_id, static_cast<std::size_t>(length));
    return space;
}

bool process_gone(std::uint64_t process_id) noexcept {
    if (process_id > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
    return ::kill(static_cast<pid_t>(process_id), 0) != 0 && errno == ESRCH;
}

std::uint64_t physical_memory() noexcept {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
}

bool remove_file(const std::string& path) noexcept {
    const AwaitingAnswer awaiting;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace orvanta
