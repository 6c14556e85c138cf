#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvanta {

// EXIF as it stands in a JPEG APP1 segment: "Exif\0\0" and a TIFF block.
// Every read is checked against the block's bounds: it comes from files
// nobody vouches for.

// The Orientation tag (0x0112) of the first image directory, or 0 when there
// is none or the block is damaged.
int read_exif_orientation(std::span<const std::uint8_t> app1);

// Sets the Orientation tag to 1 (normal) where there is one; the pixels
// have been turned upright. Where the photo was turned, or the embedded
// thumbnail's own tag (IFD1) says it is to be turned, the thumbnail no
// longer matches the photo: its tag is set to 1 as well and no directory
// leads to it any more (the block keeps its size).
void set_exif_orientation_normal(std::vector<std::uint8_t>& app1);

}  // namespace orvanta
