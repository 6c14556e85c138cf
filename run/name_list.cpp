#include "run/name_list.h"

#include "files/utf8.h"

namespace orvanta {

namespace {

// The breaks that people's editors and other programs use between lines; CR LF
// counts as one.
bool is_line_break(char32_t c) {
    switch (c) {
        case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x1C: case 0x1D: case 0x1E:
        case 0x85: case 0x2028: case 0x2029:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<std::string> parse_file_names(std::string_view text) {
    std::vector<std::string> names;
    // Byte range of the current line's content between its first and last
    // character that is not trimmed.
    std::size_t kept_begin = std::string_view::npos;
    std::size_t kept_end = 0;
    const auto finish_line = [&] {
        if (kept_begin != std::string_view::npos) {
            names.emplace_back(text.substr(kept_begin, kept_end - kept_begin));
        }
        kept_begin = std::string_view::npos;
    };

    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedCodePoint cp = decode_utf8_at(text, pos);
        if (is_line_break(cp.value)) {
            finish_line();
            pos += cp.length;
            if (cp.value == 0x0D && pos < text.size() && text[pos] == '\n') ++pos;
            continue;
        }
        if (!is_space_like(cp.value)) {
            if (kept_begin == std::string_view::npos) kept_begin = pos;
            kept_end = pos + cp.length;
        }
        pos += cp.length;
    }
    finish_line();
    return names;
}

}  // namespace orvanta
