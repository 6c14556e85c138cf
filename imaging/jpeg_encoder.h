#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"

#include "imaging/orientation.h"

namespace orvanta {

// Encodes an upright view as a baseline JPEG at the given IJG quality,
// carrying an ICC profile and an EXIF APP1 payload when given. CMYK stays
// CMYK. Throws FileError on failure.
std::vector<std::uint8_t> encode_jpeg(const UprightView& image, int quality,
                                      const std::vector<std::uint8_t>& icc_profile,
                                      const std::vector<std::uint8_t>& exif);

// Encodes planes resampled as a JPEG stores them (Y, and Cb and Cr at half
// its size on both axes; or grey alone), each turned upright by the EXIF
// orientation, written as they are: no colour conversion, no subsampling.
std::vector<std::uint8_t> encode_jpeg_planes(const std::vector<Image>& planes, int orientation, int quality,
                                             const std::vector<std::uint8_t>& icc_profile,
                                             const std::vector<std::uint8_t>& exif);

}  // namespace orvanta
