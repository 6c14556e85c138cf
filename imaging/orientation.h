#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace orvanta {

// Whether the EXIF orientation swaps width and height (5 to 8).
bool orientation_transposes(int orientation);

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

private:
    const Image& stored_;
    int orientation_;
    int width_;
    int height_;
};

}  // namespace orvanta
