/*
 * Turns cgroup v2 CPU quotas into a whole number of cores. The process's group path comes from the
 * proc file; then each group from there up to the root has its cpu.max read and parsed, and the
 * smallest limit wins. Input that is unreadable or malformed counts as no limit, so it yields an
 * empty optional, not an error.
 */
#include "files/usable_cores.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace orvanta {

namespace {

std::optional<unsigned long long> whole_number(std::string_view text) {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A file that cannot be opened gives an empty string, which both callers end up treating as no
// limit.
std::string read_small_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<unsigned> cores_of_cpu_max(std::string_view cpu_max) noexcept {
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) cpu_max.remove_suffix(1);
    const std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<unsigned long long> quota = whole_number(cpu_max.substr(0, space));
    const std::optional<unsigned long long> period = whole_number(cpu_max.substr(space + 1));
    if (!quota || !period || *period == 0) return std::nullopt;
    // Rounds up: 250000 over 100000 gives 349999 / 100000 = 3. A quota of 0 gives 0 here, which
    // the clamp raises to 1.
    const unsigned long long cores = (*quota + *period - 1) / *period;
    return static_cast<unsigned>(std::clamp<unsigned long long>(cores, 1, 4096));
}

std::optional<unsigned> cgroup_core_limit(const std::string& proc_cgroup, const std::string& cgroup_root) {
    // cgroup v2 is the line "0::/path"; v1 hierarchies are not looked at.
    const std::string cgroups = read_small_file(proc_cgroup);
    const std::string_view text(cgroups);
    std::string path;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (line.substr(0, 3) == "0::") path = std::string(line.substr(3));
        start = end + 1;
    }
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::optional<unsigned> tightest;
    for (;;) {
        const std::optional<unsigned> here = cores_of_cpu_max(read_small_file(cgroup_root + path + "/cpu.max"));
        if (here) tightest = tightest ? std::min(*tightest, *here) : *here;
        if (path == "/") break;
        const std::size_t slash = path.find_last_of('/');
        // Steps to the parent: "/a/b" becomes "/a", then the slash at 0 is kept, leaving "/",
        // whose turn ends the loop.
        path.erase(slash == 0 ? 1 : slash);
    }
    return tightest;
}

}  // namespace orvanta
