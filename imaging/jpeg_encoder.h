#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/image.h"

#include "imaging/orientation.h"

namespace orvanta {

// Encodes an upright view as a baseline JPEG at the given IJG quality,
// carrying an ICC profile and an EXIF APP1 payload when given. CMYK stays
// CMYK. Throws FileError on failure.
std::vector<std::uint8_t> encode_jpeg(const UprightView& image, int quality,
                                      const std::vector<std::uint8_t>& icc_profile,
                                      const std::vector<std::uint8_t>& exif);

// Encodes planes resampled as a JPEG stores them (Y, and Cb and Cr at half
// its size on both axes; or grey alone), each turned upright by the EXIF
// orientation, written as they are: no colour conversion, no subsampling.
std::vector<std::uint8_t> encode_jpeg_planes(const std::vector<Image>& planes, int orientation, int quality,
                                             const std::vector<std::uint8_t>& icc_profile,
                                             const std::vector<std::uint8_t>& exif);

// Encodes planes as encode_jpeg_planes does, a row of blocks at a time, as
// soon as every plane has the rows that row of blocks takes: a photo that
// keeps its orientation is encoded while the rest of it is still decoded
// and resampled, with the same bytes. The planes are read where they are,
// and must stay there until finish(). Throws FileError on failure.
class PlanesEncoder {
public:
    PlanesEncoder(const std::vector<const Image*>& planes, int orientation, int quality,
                  const std::vector<std::uint8_t>& icc_profile, const std::vector<std::uint8_t>& exif);
    ~PlanesEncoder();
    PlanesEncoder(const PlanesEncoder&) = delete;
    PlanesEncoder& operator=(const PlanesEncoder&) = delete;

    // Encodes every row of blocks not yet written whose upright rows all
    // lie among the first ready[c] rows of plane c.
    void encode_ready(const int* ready);
    // Encodes the rest, every row being there now, and gives the file.
    std::vector<std::uint8_t> finish();

private:
    struct Compressor;
    bool next_block_row_ready(const int* ready) const;
    void encode_block_row();

    std::vector<UprightView> views_;
    std::unique_ptr<Compressor> compressor_;
    int block_row_ = 0;
};

}  // namespace orvanta
