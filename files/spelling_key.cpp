#include "files/spelling_key.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "files/utf8.h"

namespace orvanta {

namespace {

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

struct Freed {
    void operator()(utf8proc_uint8_t* text) const { std::free(text); }
};

// The name in Unicode's composed form (NFC): "が" whether a Mac saved it as
// か followed by the combining ゛ or as one code point, as file systems that
// compare names by canonical equivalence take both. None when it is not
// valid UTF-8.
std::optional<std::string> composed(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(name);
    }
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(name.data()), static_cast<utf8proc_ssize_t>(name.size()),
                     &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, Freed> owned(mapped);
    if (length < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

}  // namespace

std::optional<std::string> spelling_key(std::string_view spelled) {
    const std::optional<std::string> normalised = composed(spelled);
    if (!normalised) return std::nullopt;
    const std::string_view name = *normalised;
    std::string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const auto [c, length] = decode_utf8_at(name, at);
        if (c == kInvalidCodePoint || c == U'~') return std::nullopt;
        if (c < 0x80) {
            key += static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
        } else if (c == 0x017F) {  // long s
            key += 's';
        } else if (c == 0x212A) {  // Kelvin sign
            key += 'k';
        } else if (c == 0x0130 || c == 0x0131) {  // dotted and dotless I
            key += 'i';
        } else if (caseless(c)) {
            key.append(name.substr(at, length));
        } else {
            key += kUnknownCase;
        }
        at += length;
    }
    while (!key.empty() && (key.back() == '.' || key.back() == ' ')) key.pop_back();
    return key;
}

}  // namespace orvanta
