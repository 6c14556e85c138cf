// Any text pasted into the names field.
#include <cstdlib>
#include <string_view>

#include "run/name_list.h"
#include "files/utf8.h"

namespace {

bool is_break(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t kept = 0;
    for (const std::string& name : orvanta::parse_file_names(text)) {
        // Every name is non-empty, holds no line break and starts and ends
        // with something other than white space.
        if (name.empty()) std::abort();
        std::size_t pos = 0;
        char32_t first = 0, last = 0;
        while (pos < name.size()) {
            const orvanta::DecodedCodePoint cp = orvanta::decode_utf8_at(name, pos);
            if (is_break(cp.value)) std::abort();
            if (pos == 0) first = cp.value;
            last = cp.value;
            pos += cp.length;
        }
        if (orvanta::is_space_like(first) || orvanta::is_space_like(last)) std::abort();
        kept += name.size();
    }
    if (kept > size) std::abort();
    return 0;
}
