#pragma once

#include <cstdint>

#include "imaging/api/module_api.h"

namespace orvanta {

// JPEG's largest side.
inline constexpr int kMaxJpegSide = 65500;

struct PixelSize {
    int width;
    int height;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The reduced size of an upright image: a percentage of both sides, or the
// longer side set to the value (a square counts as wide), the other side
// scaled by the ratio formed first in double precision and truncated; never
// below 1. Throws FileError when a side would exceed kMaxJpegSide.
PixelSize compute_target_size(int orig_w, int orig_h, ResizeMode mode, std::int64_t val);

}  // namespace orvanta
