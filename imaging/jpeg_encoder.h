#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace orvanta {

inline constexpr int kJpegQuality = 90;

// Encodes an image as a baseline JPEG at the given IJG quality, carrying an
// ICC profile and an EXIF APP1 payload when given. CMYK stays CMYK.
// Throws FileError on failure.
std::vector<std::uint8_t> encode_jpeg(const Image& image, int quality, const std::vector<std::uint8_t>& icc_profile,
                                      const std::vector<std::uint8_t>& exif);

}  // namespace orvanta
