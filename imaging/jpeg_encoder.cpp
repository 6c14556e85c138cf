#include "imaging/jpeg_encoder.h"

#include <cstdlib>
#include <string>

#include "imaging/jpeg_errors.h"
#include "imaging/api/image_failures.h"

namespace orvanta {

namespace {

// Destroys the compressor and its output on every way out, a jump back from
// libjpeg included; volatile, as it changes between setjmp and a jump.
struct CompressGuard {
    jpeg_compress_struct* info;
    unsigned char** buffer;
    volatile bool created = false;
    ~CompressGuard() {
        if (created) jpeg_destroy_compress(info);
        std::free(*buffer);
    }
};

}  // namespace

std::vector<std::uint8_t> encode_jpeg(const UprightView& image, int quality,
                                      const std::vector<std::uint8_t>& icc_profile,
                                      const std::vector<std::uint8_t>& exif) {
    JpegErrorManager errors;
    jpeg_compress_struct info{};
    info.err = errors.install();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width()) * image.components());
    CompressGuard guard{&info, &buffer};
    if (setjmp(errors.jump) != 0) throw image_error(ImageFailure::jpeg_unwritable, errors.message);
    jpeg_create_compress(&info);
    guard.created = true;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = image.components();
    info.in_color_space = image.components() == 1 ? JCS_GRAYSCALE : image.components() == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // A JPEG segment holds at most 65533 bytes; a larger EXIF block cannot be carried.
    if (!exif.empty() && exif.size() <= 65533) {
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
    }
    if (!icc_profile.empty()) {
        jpeg_write_icc_profile(&info, icc_profile.data(), static_cast<unsigned int>(icc_profile.size()));
    }
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) {
        image.row(static_cast<int>(info.next_scanline), row.data());
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    return std::vector<std::uint8_t>(buffer, buffer + size);
}

}  // namespace orvanta
