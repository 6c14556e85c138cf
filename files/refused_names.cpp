#include "files/refused_names.h"

namespace orvanta {

namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

// Whether the name, up to its first dot and without trailing spaces, is a
// device's that Windows keeps for itself.
bool device_name(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    // CONIN$ and CONOUT$: the console's input and output.
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (equal_ignoring_case(stem, device)) return true;
    }
    if (stem.size() < 4) return false;
    const std::string_view port = stem.substr(0, 3);
    if (!equal_ignoring_case(port, "COM") && !equal_ignoring_case(port, "LPT")) return false;
    const std::string_view number = stem.substr(3);
    // 1 to 9, or the superscripts ¹ ² ³ (U+00B9, U+00B2, U+00B3).
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

std::optional<RefusedPart> windows_refused_part(std::string_view name) {
    for (const char c : name) {
        if (std::string_view(":?*<>|\\\"").find(c) != std::string_view::npos) {
            return RefusedPart{RefusedPart::Kind::character, c};
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return RefusedPart{RefusedPart::Kind::control};
    }
    if (device_name(name)) return RefusedPart{RefusedPart::Kind::device_name};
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
