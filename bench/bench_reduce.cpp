// One photo per process, so a driver can time whole processes side by side.
//
//   bench_reduce reduce SRC DEST percent|pixel VALUE   the program's reduction
//   bench_reduce floor SRC DEST WIDTH HEIGHT           the codec's own limit: every
//       source row decoded by libjpeg into one reused row buffer, and an image of
//       WIDTH x HEIGHT (rows picked from the source, no filtering) encoded at
//       quality 90
//   bench_reduce floor-list LIST                       the codec floor for every line of LIST:
//       "SRC DEST WIDTH HEIGHT", one process for many photos
//   bench_reduce least-list LIST                       the codec's least for every line of LIST:
//       each photo read whole into memory, its coefficients decoded into its
//       planes (no upsampling, no colour conversion), and planes of WIDTH x
//       HEIGHT (Y; Cb, Cr at half, samples picked, no filtering) encoded at
//       quality 90 as the program writes them; the work no reduction of a
//       YCbCr JPEG can skip
//   bench_reduce least-pool LIST N                     the same, over N processes, each taking the
//       next line as it is free, as a pool deals photos one at a time
//   bench_reduce hostile DIR                           writes the hostile files of the fault hunt
//       into DIR, at full size
//   bench_reduce baseline                              starts and ends: the memory floor
//   bench_reduce target                                names the resampler's version this
//       processor gets (the helpers run the same code)
//   bench_reduce passes                                each version of the resampler's two
//       passes this processor runs, side by side round by round: a 5184 x 3456 plane to
//       1920 x 1280 (windows of 17 taps), its rows streamed and in cache, and to 640 x 426,
//       each pass's time a plane
//   bench_reduce agreement percent|pixel VALUE FILE... how far the planar reduction of each
//       JPEG lies from the RGB path's, before encoding (mean, PSNR, largest difference)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <jpeglib.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/fixed_point_passes.h"
#include "imaging/fixed_point_weights.h"
#include "imaging/lanczos.h"
#include "imaging/jpeg_encoder.h"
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

int codec_least(const char* src, const char* dest, int out_w, int out_h) {
    // The whole file in memory: libjpeg decodes on its fast path throughout.
    const std::vector<std::uint8_t> bytes = orvanta::testing::read_bytes(src);
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.raw_data_out = TRUE;
    jpeg_start_decompress(&info);
    const int planes = info.num_components == 1 ? 1 : 3;
    const int group = info.max_v_samp_factor * DCTSIZE;  // luma rows a call returns
    // One iMCU row of every plane, reused; the rows kept are copied out.
    std::vector<std::vector<std::uint8_t>> buffers(planes);
    std::vector<std::vector<JSAMPROW>> rows(planes);
    std::vector<orvanta::Image> out;
    std::vector<std::vector<int>> columns(planes);  // the source sample of each output one
    for (int c = 0; c < planes; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const int width = static_cast<int>(component.width_in_blocks) * DCTSIZE;
        const int count = component.v_samp_factor * DCTSIZE;
        buffers[c].resize(static_cast<std::size_t>(width) * count);
        for (int r = 0; r < count; ++r) rows[c].push_back(buffers[c].data() + static_cast<std::size_t>(r) * width);
        out.push_back(orvanta::allocate_image(c == 0 ? out_w : (out_w + 1) / 2, c == 0 ? out_h : (out_h + 1) / 2, 1));
        for (int x = 0; x < out[c].width; ++x) {
            columns[c].push_back(static_cast<int>(static_cast<long>(x) * component.downsampled_width / out[c].width));
        }
    }
    std::vector<JSAMPARRAY> arrays(planes);
    for (int c = 0; c < planes; ++c) arrays[c] = rows[c].data();
    std::vector<int> next(planes, 0);
    while (info.output_scanline < info.output_height) {
        const int first = static_cast<int>(info.output_scanline);
        jpeg_read_raw_data(&info, arrays.data(), static_cast<JDIMENSION>(group));
        for (int c = 0; c < planes; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            const long in_h = static_cast<long>(component.downsampled_height);
            const int count = component.v_samp_factor * DCTSIZE;
            orvanta::Image& plane = out[c];
            const long first_row = static_cast<long>(first) * component.v_samp_factor / info.max_v_samp_factor;
            while (next[c] < plane.height && next[c] * in_h / plane.height < first_row + count) {
                const std::uint8_t* row = rows[c][next[c] * in_h / plane.height - first_row];
                std::uint8_t* target = plane.row(next[c]);
                for (int x = 0; x < plane.width; ++x) target[x] = row[columns[c][x]];
                ++next[c];
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    orvanta::testing::write_bytes(dest, orvanta::encode_jpeg_planes(out, 1, 90, {}, {}));
    return 0;
}

struct LeastJob {
    std::string src, dest;
    int width = 0, height = 0;
};

std::vector<LeastJob> read_least_jobs(const char* path) {
    std::ifstream list(path);
    std::vector<LeastJob> jobs;
    LeastJob job;
    while (list >> job.src >> job.dest >> job.width >> job.height) jobs.push_back(job);
    return jobs;
}

// N processes share one counter; each takes the next photo when it is done
// with its last, so no core idles while another still has a queue.
int least_pool(const std::vector<LeastJob>& jobs, int processes) {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 1;
    auto* next = new (shared) std::atomic<std::size_t>(0);
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child > 0) continue;
        for (std::size_t i = next->fetch_add(1); i < jobs.size(); i = next->fetch_add(1)) {
            codec_least(jobs[i].src.c_str(), jobs[i].dest.c_str(), jobs[i].width, jobs[i].height);
        }
        ::_exit(0);
    }
    int failed = 0;
    for (int status = 0; ::wait(&status) > 0;) failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return failed;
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

// The milliseconds each pass takes over one plane of in_w x in_h reduced to
// out_w x out_h, on the version in use. Streamed, the rows come from the
// whole plane, out of memory; in cache, every output row sums the plane's
// first rows, as a run's ring holds rows fresh from the decoder.
std::pair<double, double> time_passes(int in_w, int in_h, int out_w, int out_h, bool in_cache) {
    const orvanta::FixedPointWeights across(orvanta::AxisWeights(in_w, out_w), orvanta::kLargestBetweenPasses);
    const orvanta::FixedPointWeights down(orvanta::AxisWeights(in_h, out_h), 255);
    const std::size_t stride = static_cast<std::size_t>(in_w) + orvanta::kPassOverread;
    std::vector<std::uint8_t> plane(stride * static_cast<std::size_t>(in_h) + orvanta::kPassOverread);
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    std::vector<std::int16_t> column(stride + static_cast<std::size_t>(across.stride()));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_w) + orvanta::kPassOverread);
    std::vector<const std::uint8_t*> window(static_cast<std::size_t>(down.stride()) + 1);
    double vertical = 0, horizontal = 0;
    for (int y = 0; y < out_h; ++y) {
        const int count = down.count(y);
        const int first = in_cache ? 0 : down.first(y);
        for (int k = 0; k < count; ++k) window[k] = plane.data() + stride * static_cast<std::size_t>(first + k);
        window[count] = window[count - 1];
        const auto start = std::chrono::steady_clock::now();
        orvanta::sum_rows_fixed(window.data(), down.weights(y), count, down.precision(), static_cast<std::size_t>(in_w),
                                column.data());
        const auto middle = std::chrono::steady_clock::now();
        orvanta::resample_row_fixed(column.data(), across, out.data());
        const auto end = std::chrono::steady_clock::now();
        vertical += std::chrono::duration<double, std::milli>(middle - start).count();
        horizontal += std::chrono::duration<double, std::milli>(end - middle).count();
    }
    return {vertical, horizontal};
}

int compare_passes() {
    std::vector<std::int64_t> versions = orvanta::runnable_fixed_point_versions();
    // Vectors alone: the plain version is far behind.
    if (versions.size() > 1) versions.pop_back();
    constexpr int kRounds = 9;
    for (const auto& [out_w, out_h, in_cache] :
         {std::tuple{1920, 1280, false}, std::tuple{1920, 1280, true}, std::tuple{640, 426, false}}) {
        std::map<std::int64_t, std::vector<std::pair<double, double>>> times;
        for (int round = 0; round <= kRounds; ++round) {
            for (const std::int64_t version : versions) {
                orvanta::use_fixed_point_version(version);
                const auto took = time_passes(5184, 3456, out_w, out_h, in_cache);
                if (round > 0) times[version].push_back(took);  // the first round warms up
            }
        }
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        std::printf("5184 x 3456 to %d x %d, rows %s, ms a plane (median of %d rounds), and / the widest version's, "
                    "round by round:\n",
                    out_w, out_h, in_cache ? "in cache" : "streamed", kRounds);
        for (const std::int64_t version : versions) {
            std::vector<double> down, across, down_ratio, across_ratio;
            for (int r = 0; r < kRounds; ++r) {
                down.push_back(times[version][r].first);
                across.push_back(times[version][r].second);
                down_ratio.push_back(times[version][r].first / times[versions.front()][r].first);
                across_ratio.push_back(times[version][r].second / times[versions.front()][r].second);
            }
            orvanta::use_fixed_point_version(version);
            std::printf("  %-8s vertical %7.2f ms (x %.3f)   horizontal %7.2f ms (x %.3f)\n", orvanta::fixed_point_target(),
                        median(down), median(down_ratio), median(across), median(across_ratio));
        }
        orvanta::use_fixed_point_version(0);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "baseline") return 0;
    if (mode == "target") {
        std::printf("%s\n", orvanta::fixed_point_target());
        return 0;
    }
    if (mode == "passes") return compare_passes();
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
    if ((mode == "least-list" && argc == 3) || (mode == "least-pool" && argc == 4)) {
        // Buffers kept from photo to photo, as the helpers keep them.
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
        const std::vector<LeastJob> jobs = read_least_jobs(argv[2]);
        if (mode == "least-list") {
            for (const LeastJob& job : jobs) codec_least(job.src.c_str(), job.dest.c_str(), job.width, job.height);
            return 0;
        }
        return least_pool(jobs, std::atoi(argv[3]));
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
