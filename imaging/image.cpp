#include "imaging/image.h"

#include <new>
#include <string>

#include "files/file_error.h"

namespace orvanta {

void check_memory_budget(std::uint64_t bytes, const char* what) {
    if (bytes > kImageMemoryBudget) {
        throw FileError(std::string(what) + "がメモリの上限（" + std::to_string(kImageMemoryBudget >> 20) +
                        " MiB）を超えます（" + std::to_string(bytes >> 20) + " MiB 必要）");
    }
}

Image allocate_image(int width, int height, int components) {
    check_memory_budget(static_cast<std::uint64_t>(width) * height * components, "画像");
    Image image{width, height, components, nullptr};
    image.pixels = std::make_unique_for_overwrite<std::uint8_t[]>(image.row_bytes() * height);
    return image;
}

}  // namespace orvanta
