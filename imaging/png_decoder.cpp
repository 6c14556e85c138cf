#include <png.h>

#include <cstring>
#include <string>

#include "imaging/decoder.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "imaging/api/image_failures.h"

namespace orvanta {

namespace {

// The largest chunk kept in memory: ICC profiles and EXIF blocks are far
// smaller, and a JPEG segment could not carry more of either anyway.
constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t{4} << 20;

struct PngSource {
    std::span<const std::uint8_t> file;
    std::size_t position = 0;
    std::string error;
    bool truncated = false;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->file.size() - source->position) {
        source->truncated = true;
        png_error(png, "truncated");
    }
    std::memcpy(out, source->file.data() + source->position, length);
    source->position += length;
}

void on_error(png_structp png, png_const_charp message) {
    static_cast<PngSource*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct ReadGuard {
    png_structp png;
    png_infop info;
    ~ReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

void decode_png(std::span<const std::uint8_t> file, RowSink& sink) {
    PngSource source{file, 0, {}};
    ReadGuard guard{png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning), nullptr};
    if (guard.png == nullptr) throw image_error(ImageFailure::png_unreadable);
    guard.info = png_create_info_struct(guard.png);
    if (guard.info == nullptr) throw image_error(ImageFailure::png_unreadable);
    png_structp png = guard.png;
    png_infop info = guard.info;
    ImageHeader header;
    Image image;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png)) != 0) {
        if (source.truncated) throw image_error(ImageFailure::png_truncated);
        throw image_error(ImageFailure::png_unreadable, source.error);
    }
    png_set_read_fn(png, &source, read_from_memory);
    // Text and chunks the reduction does not use are passed over unread, so
    // a file cannot make the decoder inflate and keep them by the thousand;
    // what it keeps (eXIf, iCCP) is held to a small size.
    static constexpr png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0sPLT\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 4);
    png_set_chunk_cache_max(png, 32);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_read_info(png, info);

    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        throw image_error(ImageFailure::palette_png);
    }
    if ((color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        throw image_error(ImageFailure::transparency);
    }
    if (bit_depth > 8) throw image_error(ImageFailure::deep_samples);
    if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    header.width = static_cast<int>(png_get_image_width(png, info));
    header.height = static_cast<int>(png_get_image_height(png, info));
    header.components = color_type == PNG_COLOR_TYPE_GRAY ? 1 : 3;
    check_source_size(header.width, header.height);
    png_charp icc_name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 icc_length = 0;
    if (png_get_iCCP(png, info, &icc_name, &compression, &icc, &icc_length) != 0) {
        header.icc_profile.assign(icc, icc + icc_length);
    }
    png_bytep exif = nullptr;
    png_uint_32 exif_length = 0;
    if (png_get_eXIf_1(png, info, &exif_length, &exif) != 0) {
        header.exif.assign({'E', 'x', 'i', 'f', 0, 0});
        header.exif.insert(header.exif.end(), exif, exif + exif_length);
        header.orientation = read_exif_orientation(header.exif);
    }

    // Interlaced images arrive in passes over the whole picture, so the
    // decoded image is held whole before its rows go on.
    image = allocate_image(header.width, header.height, header.components);
    rows.resize(header.height);
    for (int y = 0; y < header.height; ++y) rows[y] = image.row(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);

    sink.begin(header);
    for (int y = 0; y < header.height; ++y) sink.row(image.row(y));
}

}  // namespace orvanta
