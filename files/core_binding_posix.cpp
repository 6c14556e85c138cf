#include <sched.h>

#include <cerrno>

#include "files/core_binding.h"

namespace orvanta {

namespace {

struct CpuSet {
    explicit CpuSet(std::size_t cpus) : set(CPU_ALLOC(cpus)), size(CPU_ALLOC_SIZE(cpus)) {}
    CpuSet(const CpuSet&) = delete;
    CpuSet& operator=(const CpuSet&) = delete;
    ~CpuSet() {
        if (set != nullptr) CPU_FREE(set);
    }
    cpu_set_t* set;
    std::size_t size;
};

// The calling thread's affinity, in a set as large as the kernel's.
std::unique_ptr<CpuSet> own_affinity() noexcept {
    for (std::size_t cpus = 1024; cpus <= 65536; cpus *= 2) {
        auto mask = std::make_unique<CpuSet>(cpus);
        if (mask->set == nullptr) return nullptr;
        if (::sched_getaffinity(0, mask->size, mask->set) == 0) return mask;
        if (errno != EINVAL) return nullptr;
    }
    return nullptr;
}

}  // namespace

struct CoreBinding::Kept {
    std::unique_ptr<CpuSet> before;
};

std::optional<Core> current_core() noexcept {
    const int cpu = ::sched_getcpu();
    if (cpu < 0) return std::nullopt;
    return Core{0, static_cast<unsigned>(cpu)};
}

CoreBinding::CoreBinding(std::optional<Core> core) noexcept {
    if (!core) return;
    std::unique_ptr<CpuSet> before = own_affinity();
    if (before == nullptr || core->number >= before->size * 8 || !CPU_ISSET_S(core->number, before->size, before->set)) {
        return;
    }
    CpuSet one(core->number + 1);
    if (one.set == nullptr) return;
    CPU_ZERO_S(one.size, one.set);
    CPU_SET_S(core->number, one.size, one.set);
    if (::sched_setaffinity(0, one.size, one.set) != 0) return;
    kept_ = std::make_unique<Kept>(Kept{std::move(before)});
}

CoreBinding::~CoreBinding() {
    if (kept_) ::sched_setaffinity(0, kept_->before->size, kept_->before->set);
}

}  // namespace orvanta
