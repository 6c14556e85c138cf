/*
 * Decodes UTF-8 strictly, one code point at a time, and uses that to replace bad bytes in text.
 * The lead byte sets the length, and each continuation byte adds six bits. As a bad sequence uses
 * up one byte, to_valid_utf8 resumes at the very next one and may write several replacement
 * characters for a single broken sequence.
 */
#include "files/utf8.h"

namespace orvanta {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// pos must be less than text.size(): the lead byte is read before any length is checked.
DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};

    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, so they end up invalid, as stray continuation
    // bytes do.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {kInvalidCodePoint, 1};
    }
    if (left < length) return {kInvalidCodePoint, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i))) return {kInvalidCodePoint, 1};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // E0 80 AF decodes to 0x2F, below the three-byte minimum 0x800, so this overlong slash is
    // refused.
    if (value < minimum || value > 0x10FFFF || surrogate) return {kInvalidCodePoint, 1};
    return {value, length};
}

bool is_space_like(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    if (c >= 0x1C && c <= 0x20) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return false;
    }
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const DecodedCodePoint cp = decode_utf8_at(bytes, pos);
        if (cp.value == kInvalidCodePoint) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(pos, cp.length));
        }
        pos += cp.length;
    }
    return out;
}

}  // namespace orvanta
