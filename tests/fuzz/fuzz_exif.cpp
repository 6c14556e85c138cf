// EXIF as found in a photo's APP1 segment: any bytes.
#include <cstdlib>

#include "imaging/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> app1(data, data + size);
    const int orientation = orvanta::read_exif_orientation(app1);
    orvanta::set_exif_orientation_normal(app1);
    const int after = orvanta::read_exif_orientation(app1);
    // Normalising leaves a readable orientation at 1 and changes no size.
    if ((orientation != 0 && after != 1) || (after != 0 && after != 1) || app1.size() != size) std::abort();
    return 0;
}
