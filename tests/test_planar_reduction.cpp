// The planar reduction of YCbCr and grey JPEGs against the RGB path, before
// encoding: each plane resampled from its own size must give what decoding
// to RGB, resampling and converting back gives, within rounding and the
// chroma at sharp colour edges.
#include <gtest/gtest.h>

#include "imaging/reduce_image.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/planar_agreement.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::JpegOptions;

// Checks the planar reduction by running it beside the RGB path and measuring how far the two
// differ. Each row of a table gives a picture to generate, how its JPEG is encoded and how far to
// shrink it; the parameterised test writes that JPEG to a temporary folder, has it compared and
// holds the result to three bounds. A second test covers the pictures that should be refused, told
// apart by the planar flag the comparison returns.
struct Case {
    const char* label;
    int width;
    int height;
    int components;
    JpegOptions options;
    ResizeMode mode;
    std::int64_t value;
};

// The factors are those of the luma plane: sampled(2, 2) gives 4:2:0, sampled(2, 1) gives 4:2:2
// and sampled(1, 2) gives 4:4:0. An orientation of 0 leaves the EXIF option at its default.
JpegOptions sampled(int luma_h, int luma_v, int orientation = 0, bool progressive = false) {
    JpegOptions options;
    options.progressive = progressive;
    options.quality = 92;
    options.luma_h = luma_h;
    options.luma_v = luma_v;
    if (orientation != 0) options.exif = testing::make_exif(orientation);
    return options;
}

const Case kCases[] = {
    {"4:2:0", 1200, 800, 3, sampled(2, 2), ResizeMode::pixel, 480},
    {"4:2:0 progressive", 1200, 800, 3, sampled(2, 2, 0, true), ResizeMode::percent, 37},
    {"4:2:2", 1000, 700, 3, sampled(2, 1), ResizeMode::pixel, 400},
    {"4:4:0", 1000, 700, 3, sampled(1, 2), ResizeMode::pixel, 400},
    {"4:4:4", 1000, 700, 3, sampled(1, 1), ResizeMode::percent, 45},
    {"grey", 999, 601, 1, sampled(1, 1), ResizeMode::percent, 40},
    {"sideways, EXIF 6, odd", 1001, 751, 3, sampled(2, 2, 6), ResizeMode::pixel, 333},
    {"sideways, EXIF 8, odd", 1001, 751, 3, sampled(2, 2, 8), ResizeMode::pixel, 333},
    {"upside down, EXIF 3, odd", 1001, 751, 3, sampled(2, 2, 3), ResizeMode::pixel, 333},
    {"mirrored, EXIF 5", 800, 600, 3, sampled(2, 2, 5), ResizeMode::pixel, 300},
    {"1 x 5000", 1, 5000, 3, sampled(2, 2), ResizeMode::pixel, 2000},
    {"65 x 65", 65, 65, 3, sampled(2, 2), ResizeMode::percent, 50},
    {"nearly the same size", 400, 300, 3, sampled(2, 2), ResizeMode::percent, 99},
};

class PlanarReduction : public ::testing::TestWithParam<Case> {};

TEST_P(PlanarReduction, AgreesWithTheRgbPathWithinBounds) {
    const Case& c = GetParam();
    testing::TempDir dir;
    testing::write_bytes(dir / "in.jpg",
                         testing::make_jpeg(testing::make_photo_like(c.width, c.height, c.components), c.options));
    const testing::PlanarAgreement agreement = testing::compare_planar_with_rgb(dir / "in.jpg", c.mode, c.value);
    // Stops here if the planar path was not taken, as the bounds below would then say nothing
    // about it. The mean and the PSNR hold the picture as a whole; the maximum leaves room for
    // single samples at sharp colour edges.
    ASSERT_TRUE(agreement.planar);
    EXPECT_LE(agreement.mean_abs, 0.5);
    EXPECT_GE(agreement.psnr, 45.0);
    EXPECT_LE(agreement.max_abs, 12);
    std::printf("%-28s mean %.3f  PSNR %.1f dB  max %d  (%zu samples)\n", c.label, agreement.mean_abs, agreement.psnr,
                agreement.max_abs, agreement.samples);
}

INSTANTIATE_TEST_SUITE_P(Photos, PlanarReduction, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so 4:2:0 becomes 4_2_0; two labels
    // that differ only in punctuation would clash. The cast is needed because isalnum is undefined
    // for negative char values.
    for (const char ch : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// CMYK, images a few pixels across, and photos kept at their size or
// enlarged, take the RGB path.
TEST(PlanarReduction, WhatItDoesNotTakeKeepsTheRgbPath) {
    testing::TempDir dir;
    testing::write_bytes(dir / "print.jpg", testing::make_jpeg(testing::make_photo_like(100, 80, 4)));
    testing::write_bytes(dir / "photo.jpg", testing::make_jpeg(testing::make_photo_like(100, 80, 3)));
    testing::write_bytes(dir / "tiny.jpg", testing::make_jpeg(testing::make_photo_like(3, 3, 3)));
    EXPECT_FALSE(testing::compare_planar_with_rgb(dir / "print.jpg", ResizeMode::percent, 50).planar);
    EXPECT_FALSE(testing::compare_planar_with_rgb(dir / "tiny.jpg", ResizeMode::percent, 50).planar);
    EXPECT_FALSE(testing::compare_planar_with_rgb(dir / "photo.jpg", ResizeMode::percent, 100).planar);
    EXPECT_FALSE(testing::compare_planar_with_rgb(dir / "photo.jpg", ResizeMode::pixel, 300).planar);
    // The same photo, 100 wide, goes planar at 99, so the two refusals above come from the size
    // asked for and not from the file.
    EXPECT_TRUE(testing::compare_planar_with_rgb(dir / "photo.jpg", ResizeMode::pixel, 99).planar);
}

}  // namespace
}  // namespace orvanta
