// One photo per process, so a driver can time whole processes side by side.
//
//   bench_reduce reduce SRC DEST percent|pixel VALUE   the program's reduction
//   bench_reduce floor SRC DEST WIDTH HEIGHT           the codec's own limit: every
//       source row decoded by libjpeg into one reused row buffer, and an image of
//       WIDTH x HEIGHT (rows picked from the source, no filtering) encoded at
//       quality 90
//   bench_reduce floor-list LIST                       the codec floor for every line of LIST:
//       "SRC DEST WIDTH HEIGHT", one process for many photos
//   bench_reduce hostile DIR                           writes the hostile files of the fault hunt
//       into DIR, at full size
//   bench_reduce baseline                              starts and ends: the memory floor
//   bench_reduce agreement percent|pixel VALUE FILE... how far the planar reduction of each
//       JPEG lies from the RGB path's, before encoding (mean, PSNR, largest difference)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "imaging/reduce_image.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/planar_agreement.h"

namespace {

int codec_floor(const char* src, const char* dest, int out_w, int out_h) {
    const std::vector<std::uint8_t> file = orvanta::testing::read_bytes(src);
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int in_w = static_cast<int>(info.output_width);
    const int in_h = static_cast<int>(info.output_height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(in_w) * 3);
    orvanta::Image out = orvanta::allocate_image(out_w, out_h, 3);
    int next_out = 0;
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        while (next_out < out_h && static_cast<long>(next_out) * in_h / out_h == y) {
            for (int x = 0; x < out_w; ++x) std::memcpy(out.row(next_out) + x * 3, row.data() + (static_cast<long>(x) * in_w / out_w) * 3, 3);
            ++next_out;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    const std::vector<std::uint8_t> encoded = orvanta::testing::make_jpeg(out, {false, 90, {}, {}});
    orvanta::testing::write_bytes(dest, encoded);
    return 0;
}

orvanta::Image flat(int width, int height) {
    orvanta::Image image = orvanta::allocate_image(width, height, 3);
    std::fill(image.pixels.get(), image.pixels.get() + image.row_bytes() * height, std::uint8_t{128});
    return image;
}

int write_hostile(const std::string& dir) {
    using namespace orvanta::testing;
    write_bytes(dir + "/text_chunks.jpg", make_text_bomb_png(make_pattern(100, 100, 3), 990, std::size_t{8} << 20));
    write_bytes(dir + "/scans_2000.jpg", make_repeated_scan_jpeg(flat(2000, 2000), 100000));
    write_bytes(dir + "/scans_65500.jpg", make_repeated_scan_jpeg(flat(65500, 2600), 1000));
    std::vector<std::uint8_t> photo = make_jpeg(make_pattern(4000, 3000, 3));
    photo.resize(photo.size() - 2);
    write_bytes(dir + "/no_end_marker.jpg", photo);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "baseline") return 0;
    if (mode == "reduce" && argc == 6) {
        orvanta::process_image_resize(argv[2], argv[3],
                                      std::strcmp(argv[4], "pixel") == 0 ? orvanta::ResizeMode::pixel
                                                                         : orvanta::ResizeMode::percent,
                                      argv[5]);
        return 0;
    }
    if (mode == "floor" && argc == 6) return codec_floor(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "hostile" && argc == 3) return write_hostile(argv[2]);
    if (mode == "agreement" && argc >= 5) {
        const auto resize_mode = std::strcmp(argv[2], "pixel") == 0 ? orvanta::ResizeMode::pixel
                                                                    : orvanta::ResizeMode::percent;
        for (int i = 4; i < argc; ++i) {
            const auto agreement = orvanta::testing::compare_planar_with_rgb(argv[i], resize_mode, std::atoll(argv[3]));
            std::printf("%-40s %s  mean %.3f  PSNR %.1f dB  max %d  (%zu samples)\n", argv[i],
                        agreement.planar ? "planar" : "RGB path", agreement.mean_abs, agreement.psnr,
                        agreement.max_abs, agreement.samples);
        }
        return 0;
    }
    if (mode == "floor-list" && argc == 3) {
        std::ifstream list(argv[2]);
        std::string src, dest;
        int width = 0, height = 0;
        while (list >> src >> dest >> width >> height) codec_floor(src.c_str(), dest.c_str(), width, height);
        return 0;
    }
    std::fprintf(stderr, "usage: see the top of bench_reduce.cpp\n");
    return 2;
}
