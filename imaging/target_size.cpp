/*
 * Works out both sides as doubles and converts them to int only once they are within the JPEG
 * limit, so a huge value ends in an exception that names the computed size, not in an overflowing
 * cast.
 */
#include "imaging/target_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "imaging/api/image_failures.h"

namespace orvanta {

namespace {

// Sides are kept as doubles until they are known to fit.
double side(double exact) { return std::max(1.0, std::trunc(exact)); }

}  // namespace

PixelSize compute_target_size(int orig_w, int orig_h, ResizeMode mode, std::int64_t val) {
    double new_w = 0;
    double new_h = 0;
    const auto value = static_cast<double>(val);
    if (mode == ResizeMode::percent) {
        const double ratio = value / 100.0;
        new_w = side(orig_w * ratio);
        new_h = side(orig_h * ratio);
    } else if (orig_w >= orig_h) {
        // Taken as it is, without the floor of 1, so val must be positive.
        new_w = value;
        // For 4000 x 3000 and a value of 1000 this is 3000 * 0.25 = 750.
        new_h = side(orig_h * (value / orig_w));
    } else {
        new_h = value;
        new_w = side(orig_w * (value / orig_h));
    }
    if (new_w > kMaxJpegSide || new_h > kMaxJpegSide) {
        const auto text = [](double v) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%.0f", v);
            return std::string(digits);
        };
        throw image_error(ImageFailure::target_too_large, text(new_w) + " x " + text(new_h));
    }
    return {static_cast<int>(new_w), static_cast<int>(new_h)};
}

}  // namespace orvanta
