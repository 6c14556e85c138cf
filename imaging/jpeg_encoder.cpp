#include "imaging/jpeg_encoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "imaging/jpeg_errors.h"
#include "imaging/api/image_failures.h"

#include <jerror.h>

namespace orvanta {

namespace {

// The encoded file, grown as libjpeg writes it, in a vector that owns it on
// every way out. (libjpeg's memory destination frees its buffer as it grows
// and names the new one only once the file is finished: after a failure
// part-way, the buffer it had named is already freed.)
struct VectorDestination {
    static constexpr std::size_t kFirstSize = std::size_t{64} << 10;

    jpeg_destination_mgr manager{};
    std::vector<std::uint8_t> bytes;

    void install(jpeg_compress_struct& info) {
        manager.init_destination = [](j_compress_ptr c) { of(c).grow_to(c, kFirstSize, 0); };
        // Called with every byte so far written: twice the room.
        manager.empty_output_buffer = [](j_compress_ptr c) -> boolean {
            VectorDestination& self = of(c);
            self.grow_to(c, self.bytes.size() * 2, self.bytes.size());
            return TRUE;
        };
        manager.term_destination = [](j_compress_ptr c) {
            VectorDestination& self = of(c);
            self.bytes.resize(self.bytes.size() - self.manager.free_in_buffer);
        };
        info.dest = &manager;
    }

    static VectorDestination& of(j_compress_ptr info) { return *reinterpret_cast<VectorDestination*>(info->dest); }

    // No exception may pass through libjpeg: running out of memory fails
    // the way libjpeg's own destination does.
    void grow_to(j_compress_ptr info, std::size_t size, std::size_t written) {
        bool grown = true;
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            grown = false;
        }
        if (!grown) ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
        manager.next_output_byte = bytes.data() + written;
        manager.free_in_buffer = bytes.size() - written;
    }
};
static_assert(offsetof(VectorDestination, manager) == 0, "libjpeg's destination manager comes first");

// Destroys the compressor on every way out, a jump back from libjpeg
// included; volatile, as it changes between setjmp and a jump.
struct CompressGuard {
    jpeg_compress_struct* info;
    volatile bool created = false;
    ~CompressGuard() {
        if (created) jpeg_destroy_compress(info);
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
    VectorDestination destination;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width()) * image.components());
    CompressGuard guard{&info};
    if (setjmp(errors.jump) != 0) throw image_error(ImageFailure::jpeg_unwritable, errors.message);
    jpeg_create_compress(&info);
    guard.created = true;
    destination.install(info);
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
    return std::move(destination.bytes);
}

// libjpeg's state and its growing output, kept from one row of blocks to the
// next; destroyed on every way out, a failure in the constructor included.
struct PlanesEncoder::Compressor {
    JpegErrorManager errors;
    jpeg_compress_struct info{};
    VectorDestination destination;
    bool created = false;
    // One row of blocks of each plane, the last row and column repeated
    // past the image's edges to fill whole blocks.
    std::vector<std::uint8_t> storage[3];
    std::vector<JSAMPROW> rows[3];
    JSAMPARRAY arrays[3] = {};

    void start(int width, int height, int count, int quality, const std::vector<std::uint8_t>& icc_profile,
               const std::vector<std::uint8_t>& exif) {
        info.err = errors.install();
        if (setjmp(errors.jump) != 0) throw image_error(ImageFailure::jpeg_unwritable, errors.message);
        jpeg_create_compress(&info);
        created = true;
        destination.install(info);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = count;
        info.in_color_space = count == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        info.raw_data_in = TRUE;
        jpeg_start_compress(&info, TRUE);
        write_metadata(info, icc_profile, exif);
        for (int p = 0; p < count; ++p) {
            const jpeg_component_info& component = info.comp_info[p];
            const std::size_t stride = std::size_t{component.width_in_blocks} * DCTSIZE;
            const int lines = component.v_samp_factor * DCTSIZE;
            storage[p].resize(stride * lines);
            rows[p].resize(lines);
            for (int y = 0; y < lines; ++y) rows[p][y] = storage[p].data() + stride * y;
            arrays[p] = rows[p].data();
        }
    }

    ~Compressor() {
        if (created) jpeg_destroy_compress(&info);
    }
};

PlanesEncoder::PlanesEncoder(const std::vector<const Image*>& planes, int orientation, int quality,
                             const std::vector<std::uint8_t>& icc_profile, const std::vector<std::uint8_t>& exif)
    : compressor_(std::make_unique<Compressor>()) {
    for (const Image* plane : planes) views_.emplace_back(*plane, orientation);
    compressor_->start(views_[0].width(), views_[0].height(), static_cast<int>(views_.size()), quality, icc_profile,
                       exif);
}

PlanesEncoder::~PlanesEncoder() = default;

bool PlanesEncoder::next_block_row_ready(const int* ready) const {
    const Compressor& c = *compressor_;
    if (c.info.next_scanline >= c.info.image_height) return false;
    for (std::size_t p = 0; p < views_.size(); ++p) {
        const int lines = static_cast<int>(c.rows[p].size());
        if (ready[p] < std::min((block_row_ + 1) * lines, views_[p].height())) return false;
    }
    return true;
}

void PlanesEncoder::encode_block_row() {
    Compressor& c = *compressor_;
    for (std::size_t p = 0; p < views_.size(); ++p) {
        const UprightView& view = views_[p];
        const std::size_t stride = std::size_t{c.info.comp_info[p].width_in_blocks} * DCTSIZE;
        const int lines = static_cast<int>(c.rows[p].size());
        // Past the last row, the last row again; past the last column,
        // the last column.
        const int present = std::clamp(view.height() - block_row_ * lines, 1, lines);
        view.rows(std::min(block_row_ * lines, view.height() - present), present, c.rows[p].data());
        for (int l = present; l < lines; ++l) std::memcpy(c.rows[p][l], c.rows[p][present - 1], view.width());
        for (std::uint8_t* row : c.rows[p]) std::fill(row + view.width(), row + stride, row[view.width() - 1]);
    }
    jpeg_write_raw_data(&c.info, c.arrays, static_cast<JDIMENSION>(c.info.max_v_samp_factor * DCTSIZE));
    ++block_row_;
}

void PlanesEncoder::encode_ready(const int* ready) {
    // Asked at every row that comes: most find nothing to encode.
    if (!next_block_row_ready(ready)) return;
    Compressor& c = *compressor_;
    if (setjmp(c.errors.jump) != 0) throw image_error(ImageFailure::jpeg_unwritable, c.errors.message);
    while (next_block_row_ready(ready)) encode_block_row();
}

std::vector<std::uint8_t> PlanesEncoder::finish() {
    Compressor& c = *compressor_;
    int heights[3] = {};
    for (std::size_t p = 0; p < views_.size(); ++p) heights[p] = views_[p].height();
    encode_ready(heights);
    if (setjmp(c.errors.jump) != 0) throw image_error(ImageFailure::jpeg_unwritable, c.errors.message);
    jpeg_finish_compress(&c.info);
    return std::move(c.destination.bytes);
}

std::vector<std::uint8_t> encode_jpeg_planes(const std::vector<Image>& planes, int orientation, int quality,
                                             const std::vector<std::uint8_t>& icc_profile,
                                             const std::vector<std::uint8_t>& exif) {
    std::vector<const Image*> in_place;
    for (const Image& plane : planes) in_place.push_back(&plane);
    return PlanesEncoder(in_place, orientation, quality, icc_profile, exif).finish();
}

}  // namespace orvanta
