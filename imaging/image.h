#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/api/image_failures.h"

namespace orvanta {

// The most memory one image buffer of a reduction may take, and the most
// source pixels decoded for one photo (a guard against decompression bombs:
// a few bytes that claim an enormous image). Larger images fail their name
// with a description instead of exhausting the machine. Fuzzing builds use
// small limits so that each attempt stays quick.
#ifdef ORVANTA_SMALL_IMAGE_LIMITS
inline constexpr std::size_t kImageMemoryBudget = std::size_t{32} << 20;
inline constexpr std::uint64_t kMaxSourcePixels = 4'000'000;
#else
inline constexpr std::size_t kImageMemoryBudget = std::size_t{512} << 20;
inline constexpr std::uint64_t kMaxSourcePixels = 300'000'000;
#endif

// 8-bit interleaved pixels, rows end to end: 1 (grey), 3 (RGB) or 4 (CMYK)
// components.
struct Image {
    int width = 0;
    int height = 0;
    int components = 0;
    std::unique_ptr<std::uint8_t[]> pixels;

    std::size_t row_bytes() const { return static_cast<std::size_t>(width) * components; }
    std::uint8_t* row(int y) { return pixels.get() + row_bytes() * y; }
    const std::uint8_t* row(int y) const { return pixels.get() + row_bytes() * y; }
};

// Allocates an image within kImageMemoryBudget; throws FileError otherwise.
Image allocate_image(int width, int height, int components);

// Throws FileError unless bytes fit kImageMemoryBudget; what names the buffer.
void check_memory_budget(std::uint64_t bytes, MemoryUse use);

}  // namespace orvanta
