#pragma once

#include "imaging/image.h"

namespace orvanta {

// Whether the EXIF orientation swaps width and height (5 to 8).
bool orientation_transposes(int orientation);

// Turns an image stored with the EXIF orientation upright: the mirror and
// rotation the EXIF standard gives values 2 to 8; others leave it as it is.
Image apply_orientation(Image stored, int orientation);

}  // namespace orvanta
