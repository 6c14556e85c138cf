#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/usable_cores.h"

namespace orvanta {

namespace {

// The cores the affinity of the calling thread allows; new threads and
// helper processes inherit it.
unsigned affinity_cores() noexcept {
    for (std::size_t cpus = 1024; cpus <= 65536; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) return 0;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const bool got = ::sched_getaffinity(0, size, set) == 0;
        const unsigned count = got ? static_cast<unsigned>(CPU_COUNT_S(size, set)) : 0;
        CPU_FREE(set);
        if (got) return count;
        if (errno != EINVAL) return 0;
    }
    return 0;
}

}  // namespace

unsigned usable_cores() noexcept {
    unsigned cores = affinity_cores();
    if (cores == 0) cores = static_cast<unsigned>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    try {
        if (const std::optional<unsigned> quota = cgroup_core_limit("/proc/self/cgroup", "/sys/fs/cgroup")) {
            cores = std::min(cores, *quota);
        }
    } catch (...) {
        // No quota read: the affinity stands.
    }
    return std::max(1u, cores);
}

}  // namespace orvanta
