#pragma once

#include <cstdint>
#include <vector>

#include "imaging/orientation.h"

namespace orvanta {

// Encodes an upright view as a baseline JPEG at the given IJG quality,
// carrying an ICC profile and an EXIF APP1 payload when given. CMYK stays
// CMYK. Throws FileError on failure.
std::vector<std::uint8_t> encode_jpeg(const UprightView& image, int quality,
                                      const std::vector<std::uint8_t>& icc_profile,
                                      const std::vector<std::uint8_t>& exif);

}  // namespace orvanta
