// The 16-bit fixed-point resampler of 8-bit planes against a double-precision
// sum of the same Lanczos-3 weights and against the float resampler, in
// every vector version this processor can run, on grids of the luma and the
// chroma planes a reduction meets.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "imaging/fixed_point_passes.h"
#include "imaging/fixed_point_weights.h"
#include "imaging/planar_resampler.h"
#include "imaging/plane_resampler.h"
#include "imaging/reduce_image.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

struct Grid {
    const char* label;
    int in_w, in_h, out_w, out_h;
    // A chroma plane's grid: scale and offset on each axis; 0 for the plain one.
    double scale_x = 0, offset_x = 0, scale_y = 0, offset_y = 0;
};

AxisWeights axis(int in, int out, double scale, double offset) {
    return scale == 0 ? AxisWeights(in, out) : AxisWeights(in, out, scale, offset);
}

Image resample_fixed(const Image& in, const AxisWeights& h, const AxisWeights& v) {
    PlaneResampler resampler(in.width, in.height, h, v);
    for (int y = 0; y < in.height; ++y) resampler.push_row(in.row(y));
    EXPECT_TRUE(resampler.complete());
    return resampler.take_output();
}

Image resample_float(const Image& in, const AxisWeights& h, const AxisWeights& v) {
    LanczosResampler resampler(in.width, in.height, h, v);
    for (int y = 0; y < in.height; ++y) resampler.push_row(in.row(y));
    return resampler.take_output();
}

// Rows first, then across, in double, rounded once.
std::vector<int> resample_double(const Image& in, const AxisWeights& h, const AxisWeights& v) {
    std::vector<int> out;
    std::vector<double> column(in.width);
    for (int y = 0; y < v.out_size(); ++y) {
        for (int x = 0; x < in.width; ++x) {
            double sum = 0;
            for (int k = 0; k < v.count(y); ++k) sum += double{v.weights(y)[k]} * in.row(v.first(y) + k)[x];
            column[x] = sum;
        }
        for (int x = 0; x < h.out_size(); ++x) {
            double sum = 0;
            for (int k = 0; k < h.count(x); ++k) sum += double{h.weights(x)[k]} * column[h.first(x) + k];
            out.push_back(static_cast<int>(std::clamp(std::lround(sum), 0L, 255L)));
        }
    }
    return out;
}

struct Difference {
    double mean = 0;
    int max = 0;
};

template <typename Values>
Difference difference(const Image& image, const Values& expected) {
    Difference d;
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < n; ++i) {
        const int diff = std::abs(image.pixels[i] - static_cast<int>(expected[i]));
        d.mean += diff;
        d.max = std::max(d.max, diff);
    }
    d.mean /= static_cast<double>(n);
    return d;
}

// The versions built that this processor runs as Highway's library finds
// them; the last is the plain one (Highway's one-lane target, or its 128-bit
// emulation where the compiler builds that soundly).
std::vector<std::int64_t> highway_versions() {
    std::vector<std::int64_t> versions;
    for (const std::int64_t target : {std::int64_t{HWY_AVX3}, std::int64_t{HWY_AVX2}, std::int64_t{HWY_SSE4},
                                      std::int64_t{HWY_STATIC_TARGET}}) {
        // Built and run here.
        if ((hwy::SupportedTargets() & HWY_TARGETS & target) != 0) versions.push_back(target);
    }
    return versions;
}

const Grid kGrids[] = {
    {"camera to 1920, x2.8", 1500, 1000, 533, 355},
    {"chroma of that, 4:2:0", 750, 500, 267, 178, 2.0 * 1500 / (533.0 * 2), 0, 2.0 * 1000 / (355.0 * 2), 0},
    {"chroma, grid from the far end", 751, 501, 267, 178, 2.0 * 1501 / (533.0 * 2), -0.5 * 2.0 * 1501 / (533.0 * 2),
     2.0 * 1001 / (355.0 * 2), -0.5 * 2.0 * 1001 / (355.0 * 2)},
    {"x12, windows wider than a vector", 1200, 800, 100, 67},
    {"x4.1, windows a narrow vector past a whole one", 800, 600, 195, 146},
    {"nearly the same size", 400, 300, 397, 299},
    {"a column", 1, 500, 1, 200},
    {"a row", 500, 1, 30, 1},
    {"a few pixels", 7, 5, 2, 2},
    {"enlarged", 13, 7, 40, 29},
};

// Every version stays close to double and float, and gives the very bytes
// of every other: the version a processor picks changes no photo.
TEST(FixedPointResampler, EveryVersionStaysCloseToDoubleAndFloat) {
    // The resampler finds this processor's versions as Highway does, and
    // uses the best.
    const std::vector<std::int64_t> versions = runnable_fixed_point_versions();
    ASSERT_EQ(versions, highway_versions());
    EXPECT_EQ(std::string(fixed_point_target()), hwy::TargetName(versions.front()));
    std::printf("resampler version picked here: %s\n", fixed_point_target());
    // However the loop ends, later tests in this process get the best
    // version again.
    struct Unforce {
        ~Unforce() { use_fixed_point_version(0); }
    } unforce;
    std::map<std::pair<const Grid*, bool>, std::vector<std::uint8_t>> first_bytes;
    for (const std::int64_t version : versions) {
        use_fixed_point_version(version);
        ASSERT_EQ(std::string(fixed_point_target()), hwy::TargetName(version));
        for (const Grid& g : kGrids) {
            const AxisWeights h = axis(g.in_w, g.out_w, g.scale_x, g.offset_x);
            const AxisWeights v = axis(g.in_h, g.out_h, g.scale_y, g.offset_y);
            for (const bool photo : {true, false}) {
                const Image in = photo ? testing::make_photo_like(g.in_w, g.in_h, 1, g.in_w)
                                       : testing::make_pattern(g.in_w, g.in_h, 1, g.in_h);
                const Image fixed = resample_fixed(in, h, v);
                ASSERT_EQ(fixed.width, g.out_w);
                ASSERT_EQ(fixed.height, g.out_h);
                const Image floats = resample_float(in, h, v);
                const std::string what = std::string(hwy::TargetName(version)) + ", " + g.label +
                                         (photo ? ", photo" : ", pattern");
                for (const auto& [against, d] : {std::pair{"double", difference(fixed, resample_double(in, h, v))},
                                                 std::pair{"float", difference(fixed, floats.pixels.get())}}) {
                    EXPECT_LE(d.mean, 0.3) << what << " against " << against;
                    EXPECT_LE(d.max, 2) << what << " against " << against;
                }
                const std::vector<std::uint8_t> bytes(fixed.pixels.get(),
                                                      fixed.pixels.get() + static_cast<std::size_t>(fixed.width) * fixed.height);
                const auto [first, inserted] = first_bytes.emplace(std::pair{&g, photo}, bytes);
                EXPECT_TRUE(inserted || first->second == bytes)
                    << what << ": other bytes than " << hwy::TargetName(versions.front());
            }
        }
    }
}

TEST(FixedPointResampler, AFlatPlaneStaysExactlyFlat) {
    for (const int value : {0, 1, 128, 254, 255}) {
        Image in = allocate_image(300, 200, 1);
        std::fill_n(in.pixels.get(), 300 * 200, static_cast<std::uint8_t>(value));
        const Image out = resample_fixed(in, AxisWeights(300, 107), AxisWeights(200, 71));
        for (int i = 0; i < 107 * 71; ++i) ASSERT_EQ(out.pixels[i], value) << i;
    }
}

// Whole photos' planes, in every orientation's chroma grid, against the
// float planes.
TEST(FixedPointResampler, PhotosPlanesInEveryOrientationStayCloseToFloat) {
    const Image photo = testing::make_photo_like(1201, 801, 1, 7);
    PlaneLayout layout;
    layout.count = 3;
    for (int c = 0; c < 3; ++c) {
        layout.factor_x[c] = layout.factor_y[c] = c == 0 ? 1 : 2;
        layout.width[c] = c == 0 ? 1201 : 601;
        layout.height[c] = c == 0 ? 801 : 401;
    }
    for (int orientation = 1; orientation <= 8; ++orientation) {
        PlanarResampler fixed(1201, 801, layout, 480, 320, orientation);
        PlanarResampler floats(1201, 801, layout, 480, 320, orientation,
                               PlanarResampler::Arithmetic::floating_point);
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < layout.height[c]; ++y) {
                fixed.push_row(c, photo.row(y * (c == 0 ? 1 : 2)));
                floats.push_row(c, photo.row(y * (c == 0 ? 1 : 2)));
            }
        }
        ASSERT_TRUE(fixed.complete());
        ASSERT_TRUE(floats.complete());
        const std::vector<Image> a = fixed.take_planes();
        const std::vector<Image> b = floats.take_planes();
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(a[c].width, b[c].width);
            const Difference d = difference(a[c], b[c].pixels.get());
            EXPECT_LE(d.mean, 0.3) << "orientation " << orientation << ", plane " << c;
            EXPECT_LE(d.max, 2) << "orientation " << orientation << ", plane " << c;
        }
    }
}

// The precision each grid gets fits the taps it really sums: every weight
// in 16 bits, each window's largest sum with the rounding term in 32, and
// weights adding up to exactly one. Fixed point is kept only where rounding
// the weights costs less than a level; past that (thousands of taps a
// sample, summed between the passes at up to 16 bits) the axis is left to
// floating point.
TEST(FixedPointWeights, PrecisionFitsTheTapsReallySummed) {
    struct Case {
        const char* label;
        int in, out, largest_sample;
        bool exact_enough;
    };
    const Case cases[] = {
        {"camera to 1920, rows", 6000, 1920, 255, true},
        {"camera to 1920, across", 6000, 1920, kLargestBetweenPasses, true},
        {"x40, across", 6000, 150, kLargestBetweenPasses, true},
        {"x100, across", 6000, 60, kLargestBetweenPasses, false},
        {"x8000, rows", 40000, 5, 255, true},
        {"x8000, across", 40000, 5, kLargestBetweenPasses, false},
        {"x64 to one sample, across", 64, 1, kLargestBetweenPasses, true},
        {"enlarged x50, rows", 10, 500, 255, true},
        {"enlarged x50, across", 10, 500, kLargestBetweenPasses, true},
        {"one to one", 1, 1, kLargestBetweenPasses, true},
    };
    for (const Case& c : cases) {
        const FixedPointWeights w(AxisWeights(c.in, c.out), c.largest_sample);
        EXPECT_EQ(w.exact_enough(), c.exact_enough) << c.label << ", precision " << w.precision();
        if (!w.exact_enough()) continue;
        EXPECT_GE(w.precision(), FixedPointWeights::kLeastPrecision) << c.label;
        for (int o = 0; o < w.out_size(); ++o) {
            std::int64_t sum = 0;
            std::int64_t magnitude = 0;
            for (int k = 0; k < w.stride(); ++k) {
                if (k >= w.count(o)) {
                    ASSERT_EQ(w.weights(o)[k], 0) << c.label;
                }
                sum += w.weights(o)[k];
                magnitude += std::abs(w.weights(o)[k]);
            }
            ASSERT_EQ(sum, std::int64_t{1} << w.precision()) << c.label << ", sample " << o;
            ASSERT_LE(c.largest_sample * magnitude + (std::int64_t{1} << (w.precision() + 6)), INT32_MAX)
                << c.label << ", sample " << o;
        }
    }
}

// The weights laid out for blocks of outputs (the horizontal pass on
// AVX-512): as many outputs a block as keep every window within the block's
// span of samples, and each output's tap pairs in its lane, zero past the
// block's outputs.
TEST(FixedPointWeights, BlocksHoldEveryOutputsWeightsWithinTheirSpan) {
    struct Case {
        const char* label;
        int in, out, outputs;
    };
    const Case cases[] = {
        {"5184 to 1920", 5184, 1920, 16},
        {"6000 to 1920", 6000, 1920, 14},
        {"x4", 4000, 1000, 11},
        {"x5, windows too far apart", 5000, 1000, 0},
        {"enlarged", 13, 40, 16},
        {"fewer outputs than a block", 7, 2, 16},
    };
    constexpr int kLanes = FixedPointWeights::kBlockLanes;
    for (const Case& c : cases) {
        const FixedPointWeights w(AxisWeights(c.in, c.out), kLargestBetweenPasses);
        ASSERT_EQ(w.block_outputs(), c.outputs) << c.label;
        if (c.outputs == 0) continue;
        const int pairs = w.tap_pairs();
        const int blocks = (w.out_size() + c.outputs - 1) / c.outputs;
        for (int b = 0; b < blocks; ++b) {
            const int start = w.first(b * c.outputs) & ~1;
            const std::int32_t* block = w.block_weights() + static_cast<std::size_t>(b) * pairs * kLanes;
            for (int lane = 0; lane < kLanes; ++lane) {
                const int o = b * c.outputs + lane;
                const bool used = lane < c.outputs && o < w.out_size();
                if (used) {
                    EXPECT_LE(w.first(o) + 2 * pairs - start, FixedPointWeights::kBlockSpan) << c.label << ", " << o;
                }
                for (int pair = 0; pair < pairs; ++pair) {
                    const auto bits = static_cast<std::uint32_t>(block[pair * kLanes + lane]);
                    const auto first = static_cast<std::int16_t>(bits & 0xFFFF);
                    const auto second = static_cast<std::int16_t>(bits >> 16);
                    ASSERT_EQ(first, used ? w.weights(o)[2 * pair] : 0) << c.label << ", " << o << ", pair " << pair;
                    ASSERT_EQ(second, used ? w.weights(o)[2 * pair + 1] : 0) << c.label << ", " << o << ", pair " << pair;
                }
            }
        }
    }
}

// A strip thousands of times longer than wide, reduced to a few pixels:
// flat planes stay exactly flat, and a colour stays that colour.
TEST(FixedPointResampler, AVeryStrongReductionKeepsItsColour) {
    PlaneLayout grey;
    grey.count = 1;
    for (const auto& [w, h, out_w, out_h] : {std::array{64, 40000, 1, 5}, std::array{40000, 64, 5, 1}}) {
        grey.width[0] = w;
        grey.height[0] = h;
        for (const int value : {0, 77, 255}) {
            PlanarResampler resampler(w, h, grey, out_w, out_h, 1);
            const std::vector<std::uint8_t> row(static_cast<std::size_t>(w) + kPassOverread, static_cast<std::uint8_t>(value));
            for (int y = 0; y < h; ++y) resampler.push_row(0, row.data());
            ASSERT_TRUE(resampler.complete());
            const Image out = std::move(resampler.take_planes().front());
            for (int i = 0; i < out_w * out_h; ++i) ASSERT_EQ(out.pixels[i], value) << w << " x " << h << ", " << i;
        }
    }

    testing::TempDir dir;
    Image orange = allocate_image(64, 40000, 3);
    for (std::size_t i = 0; i < std::size_t{64} * 40000; ++i) {
        orange.pixels[3 * i] = 255;
        orange.pixels[3 * i + 1] = 140;
        orange.pixels[3 * i + 2] = 0;
    }
    testing::write_bytes(dir / "orange.jpg", testing::make_jpeg(orange));
    process_image_resize(dir / "orange.jpg", dir / "small.jpg", ResizeMode::pixel, "5");
    const testing::JpegFacts small = testing::read_jpeg(testing::read_bytes(dir / "small.jpg"));
    ASSERT_EQ(small.height, 5);
    for (int i = 0; i < small.width * small.height; ++i) {
        EXPECT_NEAR(small.pixels.pixels[3 * i], 255, 4) << i;
        EXPECT_NEAR(small.pixels.pixels[3 * i + 1], 140, 4) << i;
        EXPECT_NEAR(small.pixels.pixels[3 * i + 2], 0, 4) << i;
    }
}

}  // namespace
}  // namespace orvanta
