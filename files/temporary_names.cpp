#include "files/temporary_names.h"

#include <charconv>

namespace orvanta {

namespace {

constexpr std::string_view kPrefix = ".orvanta-";
constexpr std::string_view kSuffix = ".tmp";

}  // namespace

std::string temporary_name(std::uint64_t process_id, unsigned counter) {
    return std::string(kPrefix) + std::to_string(process_id) + "-" + std::to_string(counter) + std::string(kSuffix);
}

std::uint64_t temporary_owner(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return 0;
    std::uint64_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid == 0) return 0;
    for (const char c : name.substr(dash + 1)) {
        if (c < '0' || c > '9') return 0;
    }
    return pid;
}

}  // namespace orvanta
