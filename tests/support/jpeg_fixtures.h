#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"

namespace orvanta::testing {

// A test image whose every sample differs from its neighbours in a known way.
Image make_pattern(int width, int height, int components, std::uint32_t seed = 1);

struct JpegOptions {
    bool progressive = false;
    int quality = 95;
    std::vector<std::uint8_t> exif;  // APP1 payload
    std::vector<std::uint8_t> icc;
    // The luma's sampling factors over the chroma's (colour images): 2, 2
    // is 4:2:0; 2, 1 is 4:2:2; 1, 2 is 4:4:0; 1, 1 is 4:4:4.
    int luma_h = 2;
    int luma_v = 2;
};

// Smooth colour fields with some fine detail and noise, as in a photo.
Image make_photo_like(int width, int height, int components, std::uint32_t seed = 1);

// Written with libjpeg directly, not with the program's encoder.
std::vector<std::uint8_t> make_jpeg(const Image& image, const JpegOptions& options = {});
std::vector<std::uint8_t> make_png(const Image& image, bool with_alpha = false, bool sixteen_bit = false,
                                   bool palette = false);
std::vector<std::uint8_t> make_webp(const Image& image, bool with_alpha = false);
// A lossy WebP in the extended format, carrying exif (an APP1 payload) as
// its EXIF chunk: the TIFF block alone, as phones write it, or whole.
std::vector<std::uint8_t> make_webp_with_exif(const Image& image, const std::vector<std::uint8_t>& exif,
                                              bool with_app1_prefix = false);

// A progressive JPEG whose luma AC scan (all coefficients, no refinement)
// stands `repeats` times: decoders accept it, and decode it again each time.
std::vector<std::uint8_t> make_repeated_scan_jpeg(const Image& image, int repeats);

// A PNG carrying `chunks` zTXt chunks, each inflating to `inflated_bytes`.
std::vector<std::uint8_t> make_text_bomb_png(const Image& image, int chunks, std::size_t inflated_bytes);

// An EXIF APP1 payload with Orientation and a Make tag ("OrvantaCam");
// with a thumbnail orientation, a thumbnail's directory (IFD1) too, with
// that Orientation and a small JPEG thumbnail.
std::vector<std::uint8_t> make_exif(int orientation, bool little_endian = true, int thumbnail_orientation = 0);

// The Orientation of an APP1 payload's thumbnail directory (IFD1), read
// here on its own; 0 where no directory follows the first or it has none.
int thumbnail_orientation(const std::vector<std::uint8_t>& app1);

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::string& path);

// What a JPEG file holds, read with libjpeg directly.
struct JpegFacts {
    int width = 0;
    int height = 0;
    int components = 0;
    bool cmyk = false;
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> icc;
    Image pixels;
};
JpegFacts read_jpeg(const std::vector<std::uint8_t>& file);

}  // namespace orvanta::testing
