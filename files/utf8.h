#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta {

// One decoded code point and the bytes it took. Invalid sequences decode as
// kInvalidCodePoint over a single byte, so a scan always makes progress.
struct DecodedCodePoint {
    char32_t value;
    std::size_t length;
};

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t pos);

// Unicode White_Space, plus the information separators U+001C..U+001F that
// pasted text sometimes carries: what is trimmed around names and values.
bool is_space_like(char32_t c);

// File names on Linux are arbitrary bytes; text meant for people (the report)
// gets U+FFFD in place of each invalid sequence.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace orvanta
