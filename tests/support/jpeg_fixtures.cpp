#include "tests/support/jpeg_fixtures.h"

#include "tests/support/temp_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <webp/encode.h>
#include <zlib.h>

namespace orvanta::testing {

namespace {

// An image whose every sample is value(x, y, c, noise), noise a fresh
// pseudo-random 32-bit number for each.
template <typename Value>
Image generate(int width, int height, int components, std::uint32_t seed, Value value) {
    Image image = allocate_image(width, height, components);
    std::uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                state = state * 1664525u + 1013904223u;
                image.row(y)[x * components + c] = value(x, y, c, state);
            }
        }
    }
    return image;
}

}  // namespace

Image make_pattern(int width, int height, int components, std::uint32_t seed) {
    return generate(width, height, components, seed, [&](int x, int y, int c, std::uint32_t noise) {
        // Smooth gradients with some noise, like a photo.
        const int smooth = (x * 255 / std::max(1, width - 1) + y * 255 / std::max(1, height - 1) + c * 60) / 2;
        return static_cast<std::uint8_t>((smooth + (noise >> 27)) & 0xFF);
    });
}

Image make_photo_like(int width, int height, int components, std::uint32_t seed) {
    return generate(width, height, components, seed, [&](int x, int y, int c, std::uint32_t noise) {
        const double u = static_cast<double>(x) / std::max(1, width);
        const double v = static_cast<double>(y) / std::max(1, height);
        const double field = 128 + 70 * std::sin(6.0 * u + 2.0 * c) * std::cos(4.0 * v - c) +
                             25 * std::sin(40.0 * u * (c + 1)) * std::sin(30.0 * v) + (noise >> 29);
        return static_cast<std::uint8_t>(std::clamp(field, 0.0, 255.0));
    });
}

namespace {

// Encodes with libjpeg directly; script, when given, replaces the
// progression.
std::vector<std::uint8_t> encode(const Image& image, const JpegOptions& options, const jpeg_scan_info* script,
                                 int scans) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = image.components;
    info.in_color_space = image.components == 1 ? JCS_GRAYSCALE : image.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (image.components == 3) {
        info.comp_info[0].h_samp_factor = options.luma_h;
        info.comp_info[0].v_samp_factor = options.luma_v;
    }
    if (options.progressive) jpeg_simple_progression(&info);
    if (script != nullptr) {
        info.scan_info = script;
        info.num_scans = scans;
    }
    jpeg_start_compress(&info, TRUE);
    if (!options.exif.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, options.exif.data(), options.exif.size());
    if (!options.icc.empty()) jpeg_write_icc_profile(&info, options.icc.data(), options.icc.size());
    while (info.next_scanline < info.image_height) {
        JSAMPROW row[1] = {const_cast<JSAMPLE*>(image.row(static_cast<int>(info.next_scanline)))};
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> make_jpeg(const Image& image, const JpegOptions& options) {
    return encode(image, options, nullptr, 0);
}

std::vector<std::uint8_t> make_repeated_scan_jpeg(const Image& image, int repeats) {
    // DC of all three components, then each component's AC in one scan.
    static const jpeg_scan_info script[4] = {
        {3, {0, 1, 2, 0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}};
    std::vector<std::uint8_t> bytes = encode(image, {}, script, 4);

    // The second scan runs from its SOS marker to the third's.
    std::vector<std::size_t> scans;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) scans.push_back(i);
    }
    const std::vector<std::uint8_t> luma_ac(bytes.begin() + scans[1], bytes.begin() + scans[2]);
    for (int i = 1; i < repeats; ++i) bytes.insert(bytes.begin() + scans[2], luma_ac.begin(), luma_ac.end());
    return bytes;
}

std::vector<std::uint8_t> make_text_bomb_png(const Image& image, int chunks, std::size_t inflated_bytes) {
    std::vector<std::uint8_t> png = make_png(image);
    const std::vector<std::uint8_t> zeros(inflated_bytes, 0);
    uLongf packed_size = compressBound(zeros.size());
    std::vector<std::uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, zeros.data(), zeros.size(), 9);
    packed.resize(packed_size);
    // Keyword "k", its NUL, compression method 0, then the deflated text.
    std::vector<std::uint8_t> body{'z', 'T', 'X', 't', 'k', 0, 0};
    body.insert(body.end(), packed.begin(), packed.end());
    const auto be32 = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    };
    std::vector<std::uint8_t> chunk = be32(static_cast<std::uint32_t>(body.size() - 4));
    chunk.insert(chunk.end(), body.begin(), body.end());
    const std::vector<std::uint8_t> crc = be32(static_cast<std::uint32_t>(crc32(0, body.data(), body.size())));
    chunk.insert(chunk.end(), crc.begin(), crc.end());
    // After the signature (8 bytes) and IHDR (25 bytes).
    std::vector<std::uint8_t> bomb(png.begin(), png.begin() + 33);
    for (int i = 0; i < chunks; ++i) bomb.insert(bomb.end(), chunk.begin(), chunk.end());
    bomb.insert(bomb.end(), png.begin() + 33, png.end());
    return bomb;
}

std::vector<std::uint8_t> make_png(const Image& image, bool with_alpha, bool sixteen_bit, bool palette) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = image.components == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    std::vector<std::uint8_t> samples(image.pixels.get(), image.pixels.get() + image.row_bytes() * image.height);
    if (with_alpha) {
        png.format = PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> rgba;
        for (std::size_t i = 0; i < samples.size(); i += 3) rgba.insert(rgba.end(), {samples[i], samples[i + 1], samples[i + 2], 128});
        samples = rgba;
    }
    std::vector<std::uint16_t> wide;
    const void* data = samples.data();
    if (sixteen_bit) {
        png.format |= PNG_FORMAT_FLAG_LINEAR;
        for (const std::uint8_t s : samples) wide.push_back(static_cast<std::uint16_t>(s * 257));
        data = wide.data();
    }
    std::vector<std::uint8_t> colormap;
    if (palette) {
        png.format = PNG_FORMAT_RGB_COLORMAP;
        png.colormap_entries = 256;
        for (int i = 0; i < 256; ++i) colormap.insert(colormap.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
        samples.assign(static_cast<std::size_t>(image.width) * image.height, 7);
        data = samples.data();
    }
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, data, 0, palette ? colormap.data() : nullptr);
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, data, 0, palette ? colormap.data() : nullptr)) {
        throw std::runtime_error(std::string("png: ") + png.message);
    }
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> make_webp(const Image& image, bool with_alpha) {
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    if (with_alpha) {
        std::vector<std::uint8_t> rgba;
        for (std::size_t i = 0; i < image.row_bytes() * image.height; i += 3) {
            rgba.insert(rgba.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], 100});
        }
        size = WebPEncodeRGBA(rgba.data(), image.width, image.height, image.width * 4, 90, &out);
    } else {
        size = WebPEncodeRGB(image.pixels.get(), image.width, image.height, static_cast<int>(image.row_bytes()), 90, &out);
    }
    std::vector<std::uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

std::vector<std::uint8_t> make_webp_with_exif(const Image& image, const std::vector<std::uint8_t>& exif,
                                              bool with_app1_prefix) {
    const std::vector<std::uint8_t> simple = make_webp(image);
    const auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    };
    const auto put24 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)});
    };
    std::vector<std::uint8_t> chunks{'V', 'P', '8', 'X'};
    put32(chunks, 10);
    chunks.insert(chunks.end(), {0x08, 0, 0, 0});  // the EXIF flag
    put24(chunks, static_cast<std::uint32_t>(image.width - 1));
    put24(chunks, static_cast<std::uint32_t>(image.height - 1));
    chunks.insert(chunks.end(), simple.begin() + 12, simple.end());  // the image's own chunk
    const std::vector<std::uint8_t> payload(exif.begin() + (with_app1_prefix ? 0 : 6), exif.end());
    chunks.insert(chunks.end(), {'E', 'X', 'I', 'F'});
    put32(chunks, static_cast<std::uint32_t>(payload.size()));
    chunks.insert(chunks.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0) chunks.push_back(0);
    std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
    put32(file, static_cast<std::uint32_t>(4 + chunks.size()));
    file.insert(file.end(), {'W', 'E', 'B', 'P'});
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

std::vector<std::uint8_t> make_exif(int orientation, bool little_endian, int thumbnail_orientation) {
    std::vector<std::uint8_t> b{'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](unsigned v) {
        if (little_endian) b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        else b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    };
    const auto put32 = [&](unsigned v) {
        if (little_endian) b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
        else b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    };
    b.insert(b.end(), little_endian ? std::initializer_list<std::uint8_t>{'I', 'I'} : std::initializer_list<std::uint8_t>{'M', 'M'});
    put16(42);
    put32(8);
    put16(2);  // entries
    put16(0x010F), put16(2), put32(11), put32(8 + 2 + 2 * 12 + 4);  // Make, ASCII, at the end
    put16(0x0112), put16(3), put32(1), put16(orientation), put16(0);
    // The next directory, after the Make's 11 bytes and one of padding.
    constexpr unsigned kThumbnailDirectory = 8 + 2 + 2 * 12 + 4 + 12;
    put32(thumbnail_orientation != 0 ? kThumbnailDirectory : 0);
    for (const char c : std::string("OrvantaCam")) b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(0);
    if (thumbnail_orientation == 0) return b;
    b.push_back(0);
    put16(3);
    put16(0x0112), put16(3), put32(1), put16(static_cast<unsigned>(thumbnail_orientation)), put16(0);
    constexpr unsigned kThumbnail = kThumbnailDirectory + 2 + 3 * 12 + 4;
    const std::vector<std::uint8_t> thumbnail = make_jpeg(make_pattern(16, 12, 3));
    put16(0x0201), put16(4), put32(1), put32(kThumbnail);  // JPEGInterchangeFormat
    put16(0x0202), put16(4), put32(1), put32(static_cast<unsigned>(thumbnail.size()));
    put32(0);
    b.insert(b.end(), thumbnail.begin(), thumbnail.end());
    return b;
}

int thumbnail_orientation(const std::vector<std::uint8_t>& app1) {
    if (app1.size() < 14) return 0;
    const bool little = app1[6] == 'I';
    const auto get = [&](std::size_t at, std::size_t size) -> std::uint32_t {
        std::uint32_t value = 0;
        if (6 + at + size > app1.size()) return 0;
        for (std::size_t i = 0; i < size; ++i) value = (value << 8) | app1[6 + at + (little ? size - 1 - i : i)];
        return value;
    };
    const std::uint32_t first = get(4, 4);
    const std::uint32_t second = get(first + 2 + get(first, 2) * 12, 4);
    if (second == 0) return 0;
    for (std::uint32_t i = 0; i < get(second, 2); ++i) {
        if (get(second + 2 + i * 12, 2) == 0x0112) return static_cast<int>(get(second + 2 + i * 12 + 8, 2));
    }
    return 0;
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    // In one read: the benchmarks' floors read photos with it.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

JpegFacts read_jpeg(const std::vector<std::uint8_t>& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) throw std::runtime_error("not a JPEG");
    JpegFacts facts;
    facts.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    for (auto* marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) facts.exif.assign(marker->data, marker->data + marker->data_length);
    }
    JOCTET* icc = nullptr;
    unsigned int icc_size = 0;
    if (jpeg_read_icc_profile(&info, &icc, &icc_size)) {
        facts.icc.assign(icc, icc + icc_size);
        std::free(icc);
    }
    if (facts.cmyk) info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    facts.width = static_cast<int>(info.output_width);
    facts.height = static_cast<int>(info.output_height);
    facts.components = info.output_components;
    facts.pixels = allocate_image(facts.width, facts.height, facts.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row[1] = {facts.pixels.row(static_cast<int>(info.output_scanline))};
        jpeg_read_scanlines(&info, row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return facts;
}

}  // namespace orvanta::testing
