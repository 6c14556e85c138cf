#include "run/spelling_key.h"

#include <cstdint>

namespace orvanta {

namespace {

// The next code point of UTF-8 text, advancing at; none for bytes that are
// not UTF-8.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) return std::nullopt;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    at += length;
    return value;
}

// Scripts without case: no file system folds them into anything else.
bool caseless(char32_t c) {
    return (c >= 0x3000 && c <= 0x30FF) ||   // CJK punctuation, hiragana, katakana
           (c >= 0x3400 && c <= 0x4DBF) ||   // CJK ideographs, extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||   // CJK ideographs
           (c >= 0xAC00 && c <= 0xD7A3) ||   // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||   // CJK compatibility ideographs
           (c >= 0xFF10 && c <= 0xFF19) ||   // fullwidth digits
           (c >= 0xFF61 && c <= 0xFF9F) ||   // halfwidth katakana
           (c >= 0x20000 && c <= 0x3134F);   // CJK ideographs, extensions B to G
}

// The stand-in for a code point of unknown case: a byte no UTF-8 text has.
constexpr char kUnknownCase = '\xFF';

}  // namespace

std::optional<std::string> spelling_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    std::size_t at = 0;
    while (at < name.size()) {
        const std::size_t start = at;
        const std::optional<char32_t> c = next_code_point(name, at);
        if (!c || *c == U'~') return std::nullopt;
        if (*c < 0x80) {
            key += static_cast<char>(*c >= U'A' && *c <= U'Z' ? *c - U'A' + U'a' : *c);
        } else if (*c == 0x017F) {  // long s
            key += 's';
        } else if (*c == 0x212A) {  // Kelvin sign
            key += 'k';
        } else if (*c == 0x0130 || *c == 0x0131) {  // dotted and dotless I
            key += 'i';
        } else if (caseless(*c)) {
            key.append(name.substr(start, at - start));
        } else {
            key += kUnknownCase;
        }
    }
    while (!key.empty() && (key.back() == '.' || key.back() == ' ')) key.pop_back();
    return key;
}

}  // namespace orvanta
