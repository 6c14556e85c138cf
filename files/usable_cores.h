#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// The cores this process may keep busy: those its affinity allows (taskset,
// a Windows affinity mask), no more than a CPU quota grants it (a
// container's cgroup, a job object's rate), and at least one. Asked anew
// each time: a run sizes its threads and helpers by it when it starts.
unsigned usable_cores() noexcept;

// The cores a cgroup's cpu.max grants ("200000 100000" is two, "150000
// 100000" rounds up to two); none where it sets no limit ("max 100000") or
// cannot be read.
std::optional<unsigned> cores_of_cpu_max(std::string_view cpu_max) noexcept;

// The tightest limit of cpu.max over the process's cgroup v2 and those
// above it: proc_cgroup is the file that names the process's cgroups
// (/proc/self/cgroup), cgroup_root where the cgroup hierarchy is mounted.
// None where none sets a limit or the files cannot be read.
std::optional<unsigned> cgroup_core_limit(const std::string& proc_cgroup, const std::string& cgroup_root);

}  // namespace orvanta
