#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
