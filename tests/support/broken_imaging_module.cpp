// An image module whose own library is missing where the loader looks.
#include <cstdint>

int orvanta_test_missing_codec();

extern "C" __attribute__((visibility("default"))) std::uint32_t orvanta_imaging_api_version() {
    return static_cast<std::uint32_t>(orvanta_test_missing_codec());
}
