#include <windows.h>

#include <algorithm>
#include <bit>

#include "files/usable_cores.h"

namespace orvanta {

namespace {

// mingw's headers lack the minimum-and-maximum form of a job's CPU rate:
// its two rates share the 32 bits of CpuRate, the maximum above.
constexpr DWORD kRateMinMax = 0x10;  // JOB_OBJECT_CPU_RATE_CONTROL_MIN_MAX_RATE

// A job object's hard cap on CPU, in hundredths of a percent of every
// processor's time, as cores (rounded up); none where it sets none.
std::optional<unsigned> job_rate_cores() noexcept {
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    if (!::QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate, nullptr) ||
        !(rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE)) {
        return std::nullopt;
    }
    DWORD cap = 0;
    if (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) cap = rate.CpuRate;
    if (rate.ControlFlags & kRateMinMax) cap = rate.CpuRate >> 16;
    if (cap == 0) return std::nullopt;
    const unsigned long long all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return static_cast<unsigned>(std::max<unsigned long long>(1, (all * cap + 9999) / 10000));
}

}  // namespace

unsigned usable_cores() noexcept {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned cores = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
        cores = static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    }
    if (cores == 0) cores = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (const std::optional<unsigned> capped = job_rate_cores()) cores = std::min(cores, *capped);
    return std::max(1u, cores);
}

}  // namespace orvanta
