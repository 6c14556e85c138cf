#include "imaging/orientation.h"

#include <cstring>

namespace orvanta {

bool orientation_transposes(int orientation) { return orientation >= 5 && orientation <= 8; }

Image apply_orientation(Image stored, int orientation) {
    if (orientation < 2 || orientation > 8) return stored;
    const bool transposes = orientation_transposes(orientation);
    const int width = transposes ? stored.height : stored.width;
    const int height = transposes ? stored.width : stored.height;
    Image upright = allocate_image(width, height, stored.components);
    const int n = stored.components;
    const std::size_t stored_row = stored.row_bytes();

    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = upright.row(y);
        // Where row y of the upright image starts in the stored one, and the
        // step from one of its pixels to the next.
        std::ptrdiff_t start = 0;
        std::ptrdiff_t step = 0;
        const auto at = [&](int sx, int sy) { return static_cast<std::ptrdiff_t>(sy) * stored_row + sx * n; };
        switch (orientation) {
            case 2: start = at(width - 1, y), step = -n; break;                          // mirrored
            case 3: start = at(width - 1, height - 1 - y), step = -n; break;             // turned 180
            case 4: start = at(0, height - 1 - y), step = n; break;                      // flipped
            case 5: start = at(y, 0), step = stored_row; break;                          // transposed
            case 6: start = at(y, width - 1), step = -static_cast<std::ptrdiff_t>(stored_row); break;  // 90 cw
            case 7: start = at(height - 1 - y, width - 1), step = -static_cast<std::ptrdiff_t>(stored_row); break;
            case 8: start = at(height - 1 - y, 0), step = stored_row; break;             // 90 ccw
        }
        const std::uint8_t* in = stored.pixels.get() + start;
        for (int x = 0; x < width; ++x, in += step, out += n) std::memcpy(out, in, n);
    }
    return upright;
}

}  // namespace orvanta
