/*
 * Turns typed text into a positive 64-bit integer. The text is decoded to code points, white space
 * and one sign are taken off, and the rest is read digit by digit, each digit looked up by binary
 * search in a sorted table of zeros. Every refusal made here throws the same failure.
 */
#include "imaging/resize_value.h"

#include <algorithm>
#include <array>
#include <vector>

#include "imaging/api/image_failures.h"
#include "files/utf8.h"

namespace orvanta {

namespace {

// Every Unicode decimal digit belongs to a run of ten, 0 to 9, in code point
// order; these are the zeros of those runs (Unicode 14).
constexpr std::array<char32_t, 66> kDigitZeros{
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,
    0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,
    0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,
    0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0,
    0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60,
    0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
};

[[noreturn]] void invalid() { throw image_error(ImageFailure::invalid_value); }

}  // namespace

int decimal_digit_value(char32_t c) {
    // The entry before the first zero above c starts the only run that could hold c, which relies
    // on the table being in ascending order. U+0665 lands on 0x660 and gives 5; U+003A lands on
    // 0x30, is 10 away, and gives -1.
    const auto after = std::upper_bound(kDigitZeros.begin(), kDigitZeros.end(), c);
    if (after == kDigitZeros.begin()) return -1;
    const char32_t zero = *(after - 1);
    return c - zero < 10 ? static_cast<int>(c - zero) : -1;
}

std::int64_t parse_resize_value(std::string_view text) {
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedCodePoint cp = decode_utf8_at(text, pos);
        chars.push_back(cp.value);
        pos += cp.length;
    }
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && is_space_like(chars[begin])) ++begin;
    while (end > begin && is_space_like(chars[end - 1])) --end;

    bool negative = false;
    if (begin < end && (chars[begin] == U'+' || chars[begin] == U'-')) {
        negative = chars[begin] == U'-';
        ++begin;
    }
    if (begin == end) invalid();

    std::int64_t value = 0;
    int digits = 0;
    bool after_digit = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (chars[i] == U'_') {
            // Only between two digits.
            if (!after_digit || i + 1 == end) invalid();
            // A second underscore in a row is refused by this: "1_000" gives 1000, while "1__0" is
            // invalid.
            after_digit = false;
            continue;
        }
        const int digit = decimal_digit_value(chars[i]);
        // Leading zeros count towards the limit too.
        if (digit < 0 || ++digits > kMaxValueDigits) invalid();
        // Compared before multiplying, so the product cannot overflow. Once the ceiling is
        // reached, further digits leave it there.
        value = value > (kValueCeiling - digit) / 10 ? kValueCeiling : value * 10 + digit;
        after_digit = true;
    }
    if (negative || value == 0) invalid();
    return value;
}

}  // namespace orvanta
