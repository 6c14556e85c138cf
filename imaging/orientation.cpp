#include "imaging/orientation.h"

#include <cstring>

namespace orvanta {

namespace {

// Pixels of n bytes, step bytes apart, to consecutive places: the sample
// count is fixed at compile time, so each pixel is a few plain moves.
template <int n>
void gather(const std::uint8_t* in, std::ptrdiff_t step, int count, std::uint8_t* out) {
    for (int x = 0; x < count; ++x, in += step, out += n) {
        for (int c = 0; c < n; ++c) out[c] = in[c];
    }
}

}  // namespace

bool orientation_transposes(int orientation) { return orientation >= 5 && orientation <= 8; }

UprightView::UprightView(const Image& stored, int orientation)
    : stored_(stored),
      orientation_(orientation >= 2 && orientation <= 8 ? orientation : 1),
      width_(orientation_transposes(orientation_) ? stored.height : stored.width),
      height_(orientation_transposes(orientation_) ? stored.width : stored.height) {}

void UprightView::row(int y, std::uint8_t* out) const {
    const int n = stored_.components;
    const auto stored_row = static_cast<std::ptrdiff_t>(stored_.row_bytes());
    const auto at = [&](int sx, int sy) { return sy * stored_row + static_cast<std::ptrdiff_t>(sx) * n; };
    // Where upright row y starts in the stored image, and the step from one
    // of its pixels to the next.
    std::ptrdiff_t start = 0;
    std::ptrdiff_t step = n;
    switch (orientation_) {
        case 1: start = at(0, y); break;
        case 2: start = at(width_ - 1, y), step = -n; break;                    // mirrored
        case 3: start = at(width_ - 1, height_ - 1 - y), step = -n; break;       // turned 180
        case 4: start = at(0, height_ - 1 - y); break;                          // flipped
        case 5: start = at(y, 0), step = stored_row; break;                     // transposed
        case 6: start = at(y, width_ - 1), step = -stored_row; break;           // turned 90 clockwise
        case 7: start = at(height_ - 1 - y, width_ - 1), step = -stored_row; break;  // transverse
        case 8: start = at(height_ - 1 - y, 0), step = stored_row; break;       // turned 90 anticlockwise
    }
    const std::uint8_t* in = stored_.pixels.get() + start;
    if (step == n) {
        std::memcpy(out, in, static_cast<std::size_t>(width_) * n);
        return;
    }
    switch (n) {
        case 1: gather<1>(in, step, width_, out); break;
        case 3: gather<3>(in, step, width_, out); break;
        default: gather<4>(in, step, width_, out); break;
    }
}

}  // namespace orvanta
