#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "files/failure.h"
#include "files/file_error.h"

// What goes wrong reducing one photo, as values (Failure::Domain::image),
// and the one place their sentences are made. Shared by the module, which
// raises them, and the program, which reads them back from its helpers.
namespace orvanta {

enum class ImageFailure : std::uint32_t {
    invalid_value = 1,
    jpeg_unreadable,     // detail: the library's message
    too_many_scans,      // figures: the limit
    jpeg_unwritable,     // detail: the library's message
    png_unreadable,      // detail: the library's message, if any
    png_truncated,
    palette_png,
    palette_gif,
    transparency,
    deep_samples,
    webp_header,
    webp_data,
    webp_animation,
    bad_dimensions,
    too_many_pixels,     // figures: width, height, the limit in pixels
    empty_file,
    not_an_image,
    over_memory_budget,  // figures: which buffer (MemoryUse), the budget and the need in bytes
    incomplete,
    target_too_large,    // detail: "W x H"
    hand_over,
    unknown,
    request_unreadable,  // the helper could not read the program's request
    module_unloadable,   // detail: the loader's message
};

inline constexpr const char* kInvalidValueMessage = "縮小値には1以上の正の整数を指定してください。";

// The buffers held to the one-image memory budget.
enum class MemoryUse : std::uint64_t { file = 0, image = 1, work_area = 2 };

// The exception that carries an image failure, described.
FileError image_error(ImageFailure kind, std::string detail = {}, std::array<std::uint64_t, 3> figures = {});

// The sentence of any failure a helper may report: the file layer's or the
// image layer's.
std::string describe_failure(const Failure& failure);

}  // namespace orvanta
