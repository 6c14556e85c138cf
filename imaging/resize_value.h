#pragma once

#include <cstdint>
#include <string_view>

#include "imaging/api/image_failures.h"

namespace orvanta {

// Longest run of digits accepted; a longer one is invalid.
inline constexpr int kMaxValueDigits = 30;

// The reduction value as the user typed it: white space around, one sign,
// decimal digits of any script (full-width ０-９ too), single underscores
// between digits, leading zeros. Invalid text, 0 and negatives throw
// FileError(kInvalidValueMessage). Values beyond what an image could use
// come back as kValueCeiling; the target size then rejects them.
inline constexpr std::int64_t kValueCeiling = 1'000'000'000'000'000'000;
std::int64_t parse_resize_value(std::string_view text);

// The value of a Unicode decimal digit (general category Nd), or -1.
int decimal_digit_value(char32_t c);

}  // namespace orvanta
