#include "files/refused_names.h"

namespace orvanta {

std::optional<RefusedPart> windows_refused_part(std::string_view name) {
    for (const char c : name) {
        if (std::string_view(":?*<>|\\\"").find(c) != std::string_view::npos) {
            return RefusedPart{RefusedPart::Kind::character, c};
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return RefusedPart{RefusedPart::Kind::control};
    }
    if (name.ends_with('.') && name != "." && name != "..") return RefusedPart{RefusedPart::Kind::trailing_dot};
    if (name.ends_with(' ')) return RefusedPart{RefusedPart::Kind::trailing_space};
    return std::nullopt;
}

std::optional<RefusedPart> share_refused_part(std::string_view name) {
    const std::optional<RefusedPart> part = windows_refused_part(name);
    if (part && (part->kind == RefusedPart::Kind::character || part->kind == RefusedPart::Kind::control)) return part;
    return std::nullopt;
}

}  // namespace orvanta
