#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace orvanta {

// Whether the EXIF orientation swaps width and height (5 to 8).
bool orientation_transposes(int orientation);
// Whether the EXIF orientation leaves the image as stored (any value but 2 to 8).
bool orientation_keeps_image(int orientation);

// An image stored with an EXIF orientation, seen upright: the mirror and
// rotation the EXIF standard gives values 2 to 8; other values leave it as
// it is. Rows are produced one at a time, so no second image is needed.
class UprightView {
public:
    UprightView(const Image& stored, int orientation);

    int width() const { return width_; }
    int height() const { return height_; }
    int components() const { return stored_.components; }
    // Writes upright row y (width() * components() bytes) to out.
    void row(int y, std::uint8_t* out) const;
    // Writes upright rows first to first + count - 1 to out[0] to
    // out[count - 1]. Where a one-sample plane is turned a quarter, its
    // upright rows are stored columns side by side: 8 or 16 of them are
    // made together, a tile at a time turned in registers, instead of one
    // sample a cache line.
    void rows(int first, int count, std::uint8_t* const* out) const;

private:
    // Where upright row y starts in the stored pixels, and the step from one
    // of its pixels to the next.
    std::ptrdiff_t start_of(int y) const;
    std::ptrdiff_t step() const;

    const Image& stored_;
    int orientation_;
    int width_;
    int height_;
};

}  // namespace orvanta
