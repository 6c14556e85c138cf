/*
 * Checks a pixel buffer's size against the memory budget before allocating it.
 */
#include "imaging/image.h"

#include <new>
#include <string>

#include "imaging/api/image_failures.h"

namespace orvanta {

void check_memory_budget(std::uint64_t bytes, MemoryUse use) {
    if (bytes > kImageMemoryBudget) {
        throw image_error(ImageFailure::over_memory_budget, {},
                          {static_cast<std::uint64_t>(use), kImageMemoryBudget, bytes});
    }
}

Image allocate_image(int width, int height, int components) {
    // Widened before multiplying: 30000 x 30000 x 3 is 2.7 billion, past what an int holds.
    check_memory_budget(static_cast<std::uint64_t>(width) * height * components, MemoryUse::image);
    Image image{width, height, components, nullptr};
    // Left uninitialized: the caller must write each pixel before reading it.
    image.pixels = std::make_unique_for_overwrite<std::uint8_t[]>(image.row_bytes() * height);
    return image;
}

}  // namespace orvanta
