#include "imaging/jpeg_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

void write_metadata(jpeg_compress_struct& info, const std::vector<std::uint8_t>& icc_profile,
                    const std::vector<std::uint8_t>& exif) {
    // A JPEG segment holds at most 65533 bytes; a larger EXIF block cannot be carried.
    if (!exif.empty() && exif.size() <= 65533) {
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
    }
    if (!icc_profile.empty()) {
        jpeg_write_icc_profile(&info, icc_profile.data(), static_cast<unsigned int>(icc_profile.size()));
    }
}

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
    write_metadata(info, icc_profile, exif);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) {
        image.row(static_cast<int>(info.next_scanline), row.data());
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    return std::vector<std::uint8_t>(buffer, buffer + size);
}

std::vector<std::uint8_t> encode_jpeg_planes(const std::vector<Image>& planes, int orientation, int quality,
                                             const std::vector<std::uint8_t>& icc_profile,
                                             const std::vector<std::uint8_t>& exif) {
    const int count = static_cast<int>(planes.size());
    std::vector<UprightView> views;
    for (const Image& plane : planes) views.emplace_back(plane, orientation);
    // One row of blocks of each plane, the last row and column repeated
    // past the image's edges to fill whole blocks.
    std::vector<std::uint8_t> storage[3];
    std::vector<JSAMPROW> rows[3];
    JSAMPARRAY arrays[3];
    JpegErrorManager errors;
    jpeg_compress_struct info{};
    info.err = errors.install();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    CompressGuard guard{&info, &buffer};
    if (setjmp(errors.jump) != 0) throw image_error(ImageFailure::jpeg_unwritable, errors.message);
    jpeg_create_compress(&info);
    guard.created = true;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(views[0].width());
    info.image_height = static_cast<JDIMENSION>(views[0].height());
    info.input_components = count;
    info.in_color_space = count == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.raw_data_in = TRUE;
    jpeg_start_compress(&info, TRUE);
    write_metadata(info, icc_profile, exif);

    for (int c = 0; c < count; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const std::size_t stride = std::size_t{component.width_in_blocks} * DCTSIZE;
        const int lines = component.v_samp_factor * DCTSIZE;
        storage[c].resize(stride * lines);
        rows[c].resize(lines);
        for (int y = 0; y < lines; ++y) rows[c][y] = storage[c].data() + stride * y;
        arrays[c] = rows[c].data();
    }
    for (int block_row = 0; info.next_scanline < info.image_height; ++block_row) {
        for (int c = 0; c < count; ++c) {
            const UprightView& view = views[c];
            const std::size_t stride = std::size_t{info.comp_info[c].width_in_blocks} * DCTSIZE;
            const int lines = static_cast<int>(rows[c].size());
            // Past the last row, the last row again; past the last column,
            // the last column.
            const int present = std::clamp(view.height() - block_row * lines, 1, lines);
            view.rows(std::min(block_row * lines, view.height() - present), present, rows[c].data());
            for (int l = present; l < lines; ++l) std::memcpy(rows[c][l], rows[c][present - 1], view.width());
            for (std::uint8_t* row : rows[c]) std::fill(row + view.width(), row + stride, row[view.width() - 1]);
        }
        jpeg_write_raw_data(&info, arrays, static_cast<JDIMENSION>(info.max_v_samp_factor * DCTSIZE));
    }
    jpeg_finish_compress(&info);
    return std::vector<std::uint8_t>(buffer, buffer + size);
}

}  // namespace orvanta
