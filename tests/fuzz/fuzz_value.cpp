// Any text typed as the reduction value.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "imaging/resize_value.h"
#include "files/file_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::int64_t value =
            orvanta::parse_resize_value(std::string_view(reinterpret_cast<const char*>(data), size));
        if (value < 1 || value > orvanta::kValueCeiling) std::abort();
    } catch (const orvanta::FileError& error) {
        if (std::strcmp(error.what(), orvanta::kInvalidValueMessage) != 0) std::abort();
    }
    return 0;
}
