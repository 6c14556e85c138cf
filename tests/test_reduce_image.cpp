/*
 * Drives image reduction end to end: the tests build JPEG, PNG and WebP bytes in memory, write
 * them to a temporary folder, reduce them, then decode the result and check sizes, pixels, colour
 * components and metadata. Expected failures go through reduce_error, which turns a thrown
 * FileError into text to match. Many bad sources are sound files with a few bytes changed at known
 * offsets, and several failure tests list the folder or reread the old destination to show that
 * nothing was left behind or overwritten. Two tests compare outputs byte for byte between two
 * routes through the same reduction.
 */
#include <algorithm>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "imaging/reduce_image.h"
#include "imaging/exif.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/pipelined_sink.h"
#include "imaging/resize_value.h"
#include "files/file_error.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using testing::JpegFacts;
using testing::TempDir;
using testing::make_pattern;
using testing::read_bytes;
using testing::read_jpeg;
using testing::write_bytes;

// Only FileError is caught, so an exception of another type escapes and fails the calling test.
// The text "no error" doubles as the success value, which callers compare against to tell success
// from failure.
std::string reduce_error(const std::string& src, const std::string& dest, ResizeMode mode, const std::string& value) {
    try {
        process_image_resize(src, dest, mode, value);
    } catch (const FileError& error) {
        return error.what();
    }
    return "no error";
}


// Stored sideways (orientation 6): the left third of the stored image is
// red, so upright the top third must be red.
Image sideways_photo(int width, int height) {
    Image image = allocate_image(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + x * 3;
            const bool red = x < width / 3;
            p[0] = red ? 220 : 20, p[1] = 20, p[2] = red ? 20 : 220;
        }
    }
    return image;
}

TEST(ReduceImage, SidewaysPhotoIsMeasuredAndWrittenUpright) {
    TempDir dir;
    std::vector<std::uint8_t> icc(600);
    // The cast keeps the low eight bits, so the values go on varying past 255 (i = 20 gives 260,
    // stored as 4) and a profile cut short or shifted would not compare equal.
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(i * 13);
    write_bytes(dir / "photo.jpg", testing::make_jpeg(sideways_photo(4000, 3000), {false, 92, testing::make_exif(6), icc}));

    // The value sets the longer side of the upright image: 4000 x 3000 stored is 3000 x 4000
    // upright, so the height becomes 1000 and the width 750. Measured as stored, it would be 1000
    // x 750.
    process_image_resize(dir / "photo.jpg", dir / "out.jpg", ResizeMode::pixel, "1000");

    const JpegFacts out = read_jpeg(read_bytes(dir / "out.jpg"));
    EXPECT_EQ(out.width, 750);
    EXPECT_EQ(out.height, 1000);
    // Three bytes a pixel, in the middle column of 750. The red third ends near row 333, so rows
    // 100 and 900 lie well away from the blended edge.
    const std::uint8_t* top = out.pixels.row(100) + 375 * 3;
    const std::uint8_t* bottom = out.pixels.row(900) + 375 * 3;
    EXPECT_GT(top[0], 180);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 180);
    // Metadata: the profile as it was, EXIF with the camera kept and the orientation normal.
    EXPECT_EQ(out.icc, icc);
    EXPECT_EQ(read_exif_orientation(out.exif), 1);
    const std::string exif_text(out.exif.begin(), out.exif.end());
    EXPECT_THAT(exif_text, HasSubstr("OrvantaCam"));
}

TEST(ReduceImage, KindsOfJpegKeepTheirColourSpace) {
    TempDir dir;
    struct Case {
        const char* name;
        int components;
        bool progressive;
    };
    // An odd width shows the rounding: half of 301 is 150.5, and 150 is the width expected below.
    for (const Case& c : {Case{"colour.jpg", 3, false}, Case{"progressive.jpg", 3, true}, Case{"grey.jpg", 1, false},
                          Case{"print.jpg", 4, false}}) {
        write_bytes(dir / c.name, testing::make_jpeg(make_pattern(301, 200, c.components), {c.progressive, 95, {}, {}}));
        process_image_resize(dir / c.name, dir / (std::string("out_") + c.name), ResizeMode::percent, "50");
        const JpegFacts out = read_jpeg(read_bytes(dir / (std::string("out_") + c.name)));
        EXPECT_EQ(out.width, 150) << c.name;
        EXPECT_EQ(out.height, 100) << c.name;
        EXPECT_EQ(out.components, c.components) << c.name;
        EXPECT_EQ(out.cmyk, c.components == 4) << c.name;
    }
}

TEST(ReduceImage, PngAndWebpUnderAJpgNameBecomeRealJpegs) {
    TempDir dir;
    // The names end in .jpg while the bytes are PNG or WebP, so the decoder has to be chosen by
    // content and not by extension.
    write_bytes(dir / "a.jpg", testing::make_png(make_pattern(200, 100, 3)));
    write_bytes(dir / "g.jpg", testing::make_png(make_pattern(64, 64, 1)));
    write_bytes(dir / "w.jpg", testing::make_webp(make_pattern(120, 80, 3)));
    // A percentage above 100 enlarges, 200 x 100 to 300 x 150. Pixel mode sets the longer side, so
    // 120 x 80 at 60 becomes 60 x 40.
    process_image_resize(dir / "a.jpg", dir / "out_a.jpg", ResizeMode::percent, "150");
    process_image_resize(dir / "g.jpg", dir / "out_g.jpg", ResizeMode::pixel, "32");
    process_image_resize(dir / "w.jpg", dir / "out_w.jpg", ResizeMode::pixel, "60");
    const JpegFacts a = read_jpeg(read_bytes(dir / "out_a.jpg"));
    EXPECT_EQ(std::make_pair(a.width, a.height), std::make_pair(300, 150));
    const JpegFacts g = read_jpeg(read_bytes(dir / "out_g.jpg"));
    EXPECT_EQ(std::make_tuple(g.width, g.height, g.components), std::make_tuple(32, 32, 1));
    const JpegFacts w = read_jpeg(read_bytes(dir / "out_w.jpg"));
    EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(60, 40));
}

// A WebP that phones and messaging apps save, often under a .jpg name,
// carries its orientation in its EXIF chunk: turned upright as a JPEG or a
// PNG is, its EXIF kept with the orientation normal. The image is 200 x
// 100 as stored, its left quarter red.
TEST(ReduceImage, AWebpIsTurnedUprightByItsExif) {
    TempDir dir;
    Image stored = allocate_image(200, 100, 3);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            std::uint8_t* p = stored.row(y) + x * 3;
            const bool red = x < 50;
            p[0] = red ? 230 : 20, p[1] = 20, p[2] = red ? 20 : 230;
        }
    }
    // Where the red quarter lands once upright, as (x, y) fractions of the
    // upright image, by orientation.
    const struct {
        int orientation;
        int width, height;
        // The points sit inside the red band, which fills a quarter of one axis: 0.1 falls in 0 to
        // 0.25 and 0.9 in 0.75 to 1. For orientation 6, upright 50 x 100, the point is column 25,
        // row 10.
        double red_x, red_y;
    } cases[] = {
        {1, 100, 50, 0.1, 0.5}, {2, 100, 50, 0.9, 0.5}, {3, 100, 50, 0.9, 0.5}, {4, 100, 50, 0.1, 0.5},
        {5, 50, 100, 0.5, 0.1}, {6, 50, 100, 0.5, 0.1}, {7, 50, 100, 0.5, 0.9}, {8, 50, 100, 0.5, 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        write_bytes(dir / "w.jpg", testing::make_webp_with_exif(stored, testing::make_exif(c.orientation),
                                                               c.orientation % 2 == 0));
        process_image_resize(dir / "w.jpg", dir / "out.jpg", ResizeMode::pixel, "100");
        const JpegFacts out = read_jpeg(read_bytes(dir / "out.jpg"));
        // Fatal on mismatch, because the pixel address below is worked out from the expected size
        // and could fall outside an image of another shape.
        ASSERT_EQ(std::make_pair(out.width, out.height), std::make_pair(c.width, c.height));
        const std::uint8_t* red = out.pixels.row(static_cast<int>(c.red_y * c.height)) +
                                  static_cast<int>(c.red_x * c.width) * 3;
        EXPECT_GT(red[0], 180);
        EXPECT_LT(red[2], 60);
        EXPECT_EQ(read_exif_orientation(out.exif), 1);
        EXPECT_THAT(std::string(out.exif.begin(), out.exif.end()), HasSubstr("OrvantaCam"));
    }
}

// The thumbnail's own orientation (IFD1) in what is written: normal, or no
// thumbnail, where the source's said otherwise.
TEST(ReduceImage, TheThumbnailsOrientationIsWrittenNormal) {
    TempDir dir;
    // Photo orientation 1 is the telling case: the main image needs no turning, yet the
    // thumbnail's 8 must still be reset or dropped. With 6 both have to change.
    for (const int photo : {1, 6}) {
        SCOPED_TRACE(photo);
        write_bytes(dir / "in.jpg",
                    testing::make_jpeg(make_pattern(120, 80, 3), {false, 92, testing::make_exif(photo, true, 8), {}}));
        process_image_resize(dir / "in.jpg", dir / "out.jpg", ResizeMode::percent, "50");
        const JpegFacts out = read_jpeg(read_bytes(dir / "out.jpg"));
        EXPECT_EQ(read_exif_orientation(out.exif), 1);
        EXPECT_THAT(testing::thumbnail_orientation(out.exif), ::testing::AnyOf(0, 1));
    }
}

TEST(ReduceImage, ImagesJpegCannotHoldFailBeforeTheDestinationIsTouched) {
    TempDir dir;
    const Image rgb = make_pattern(40, 30, 3);
    // Each source is paired with a fragment of its message, so the reason is checked too. The GIF
    // has a signature but no picture, so its refusal must come from the leading bytes.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {testing::make_png(rgb, true), "透過"},
        {testing::make_png(rgb, false, true), "8 ビット"},
        {testing::make_png(rgb, false, false, true), "パレット"},
        {testing::make_webp(rgb, true), "透過"},
        {std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "パレット"},
    };
    testing::write_file(dir / "dest/x.jpg", "old");
    for (const auto& [bytes, why] : cases) {
        write_bytes(dir / "src.jpg", bytes);
        EXPECT_THAT(reduce_error(dir / "src.jpg", dir / "dest/x.jpg", ResizeMode::percent, "50"), HasSubstr(why));
        EXPECT_EQ(testing::read_file(dir / "dest/x.jpg"), "old");
        // The listing would show a temporary file left beside the destination, which comparing
        // x.jpg alone would miss.
        EXPECT_EQ(testing::sorted_entries(dir / "dest"), std::vector<std::string>{"x.jpg"});
    }
}

// Where the marker's byte pair first stands in the file, past from.
std::size_t marker_at(const std::vector<std::uint8_t>& file, std::uint8_t marker, std::size_t from = 2) {
    // The default start of 2 steps over the two-byte start marker, and i + 1 keeps the second read
    // in range. Raw bytes are compared without walking the segments, so the first matching pair
    // counts wherever it lies.
    for (std::size_t i = from; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == marker) return i;
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the function still returns.
    ADD_FAILURE() << "no marker " << int{marker};
    return 0;
}

// The file is taken by value, so the caller's clean bytes stay intact for the other cases. No
// segment length accounts for the zeros put in.
std::vector<std::uint8_t> with_bytes_before(std::vector<std::uint8_t> file, std::uint8_t marker, std::size_t count) {
    const std::size_t at = marker_at(file, marker);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), count, 0x00);
    return file;
}

// Photos that cameras and editors really write: junk in the header, before
// any image data, costs no pixel. Each is reduced as the clean file is.
TEST(ReduceImage, WhatTheHeaderWarnsOfIsPassedOverAndThePhotoReduced) {
    TempDir dir;
    std::vector<std::uint8_t> icc(600);
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> clean =
        testing::make_jpeg(testing::make_photo_like(400, 300, 3), {false, 92, testing::make_exif(1), icc});
    std::vector<std::uint8_t> later_jfif = clean;
    // The 4 skips the marker and its two-byte length, leaving the index on the identifier. JFIF
    // and its closing zero take five bytes, so the major and minor revision are at 5 and 6 from
    // there.
    const std::size_t jfif = marker_at(later_jfif, 0xE0) + 4;
    ASSERT_EQ(std::string(later_jfif.begin() + static_cast<std::ptrdiff_t>(jfif),
                          later_jfif.begin() + static_cast<std::ptrdiff_t>(jfif) + 4), "JFIF");
    later_jfif[jfif + 5] = 2;  // revision 2.01
    later_jfif[jfif + 6] = 1;
    std::vector<std::uint8_t> bad_icc = clean;
    // ICC_PROFILE and its closing zero take 12 bytes, so the byte at 12 is the part number. Parts
    // count from 1, so the 0 written there can belong to no part.
    const std::size_t app2 = marker_at(bad_icc, 0xE2) + 4;
    ASSERT_EQ(std::string(bad_icc.begin() + static_cast<std::ptrdiff_t>(app2),
                          bad_icc.begin() + static_cast<std::ptrdiff_t>(app2) + 11), "ICC_PROFILE");
    bad_icc[app2 + 12] = 0;  // no such part of the profile
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool keeps_profile;
    } cases[] = {
        {"2 bytes before DQT", with_bytes_before(clean, 0xDB, 2), true},
        {"5 bytes before DQT", with_bytes_before(clean, 0xDB, 5), true},
        {"16 bytes before APP1", with_bytes_before(clean, 0xE1, 16), true},
        {"JFIF 2.01", later_jfif, true},
        {"bad ICC marker", bad_icc, false},
    };
    write_bytes(dir / "clean.jpg", clean);
    // The clean file goes through the same reduction to give the expected pixels, so losses from
    // encoding are equal on both sides and the comparison can be exact.
    process_image_resize(dir / "clean.jpg", dir / "out_clean.jpg", ResizeMode::percent, "50");
    const JpegFacts expected = read_jpeg(read_bytes(dir / "out_clean.jpg"));
    for (const auto& [name, bytes, keeps_profile] : cases) {
        SCOPED_TRACE(name);
        write_bytes(dir / "in.jpg", bytes);
        // Fatal, because out.jpg from the previous case is still there and would be read in place
        // of this one's.
        ASSERT_EQ(reduce_error(dir / "in.jpg", dir / "out.jpg", ResizeMode::percent, "50"), "no error");
        const JpegFacts out = read_jpeg(read_bytes(dir / "out.jpg"));
        ASSERT_EQ(std::make_pair(out.width, out.height), std::make_pair(expected.width, expected.height));
        // This form of std::equal assumes the second range is at least as long as the first, so
        // the size check above has to come before it.
        EXPECT_TRUE(std::equal(out.pixels.pixels.get(), out.pixels.pixels.get() + out.pixels.row_bytes() * out.height,
                               expected.pixels.pixels.get()));
        EXPECT_EQ(out.icc, keeps_profile ? icc : std::vector<std::uint8_t>{});
        EXPECT_EQ(read_exif_orientation(out.exif), 1);
    }
    // Stray bytes once the image data has begun (before a progressive
    // photo's second scan) still fail it.
    std::vector<std::uint8_t> progressive =
        testing::make_jpeg(testing::make_photo_like(400, 300, 3), {true, 92, {}, {}});
    // The inner call finds the first scan and the 2 steps over its marker, so the outer call finds
    // the second.
    const std::size_t second_scan = marker_at(progressive, 0xDA, marker_at(progressive, 0xDA) + 2);
    progressive.insert(progressive.begin() + static_cast<std::ptrdiff_t>(second_scan), 4, 0x00);
    write_bytes(dir / "in.jpg", progressive);
    EXPECT_THAT(reduce_error(dir / "in.jpg", dir / "out.jpg", ResizeMode::percent, "50"), HasSubstr("extraneous"));
}

TEST(ReduceImage, DamagedFilesFailTheirName) {
    TempDir dir;
    const std::vector<std::uint8_t> good = testing::make_jpeg(make_pattern(320, 240, 3));
    std::vector<std::uint8_t> huge_header = testing::make_jpeg(make_pattern(16, 16, 3));
    // The frame header (SOF0) claims 60000 x 60000: 3.6 gigapixels from a few bytes.
    for (std::size_t i = 0; i + 8 < huge_header.size(); ++i) {
        // After the marker come two length bytes and one precision byte, so the height is at 5 and
        // 6 and the width at 7 and 8. High byte EA and low byte 60 make 0xEA60, which is 60000.
        // The loop's bound keeps these writes inside the file.
        if (huge_header[i] == 0xFF && huge_header[i + 1] == 0xC0) {
            huge_header[i + 5] = huge_header[i + 7] = 0xEA;
            huge_header[i + 6] = huge_header[i + 8] = 0x60;
            break;
        }
    }
    const std::vector<std::uint8_t> png = testing::make_png(make_pattern(30, 30, 3));
    std::vector<std::uint8_t> flipped = good;
    // XOR with a nonzero value changes each of the 64 bytes, and the file keeps its length, so the
    // failure must come from the content and not from a short read.
    for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 64; ++i) flipped[i] ^= 0x5A;
    // Cut where much of the output is encoded already, more than the
    // encoder's first buffer holds.
    const std::vector<std::uint8_t> large = testing::make_jpeg(make_pattern(2000, 1500, 3));
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), "JPEG を読み込めません"},
        {std::vector<std::uint8_t>(large.begin(), large.begin() + large.size() * 3 / 4), "JPEG を読み込めません"},
        {flipped, "JPEG を読み込めません"},
        {{}, "空"},
        {huge_header, "大きすぎます"},
        {std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}, "読み込めません"},
        {std::vector<std::uint8_t>(png.begin(), png.begin() + 60), "PNG を読み込めません"},
    };
    for (const auto& [bytes, why] : cases) {
        write_bytes(dir / "bad.jpg", bytes);
        EXPECT_THAT(reduce_error(dir / "bad.jpg", dir / "out.jpg", ResizeMode::percent, "50"), HasSubstr(why));
    }
    EXPECT_EQ(testing::sorted_entries(dir.path()), std::vector<std::string>{"bad.jpg"});
}

using testing::peak_kib;

TEST(ReduceImage, HostileFilesCostLittleAndEndAsTheImageDeserves) {
    TempDir dir;
    const Image picture = make_pattern(96, 64, 3);
    // 400 text chunks that would inflate to 1.6 GB if kept: passed over,
    // and the picture itself is sound.
    write_bytes(dir / "text.jpg", testing::make_text_bomb_png(picture, 400, std::size_t{4} << 20));
    // Read after the file has been built, so the memory spent on the fixture is not counted
    // against the reduction. The allowance is 64 MiB, far below the 1.6 GB of text.
    const long before = peak_kib();
    process_image_resize(dir / "text.jpg", dir / "out_text.jpg", ResizeMode::percent, "50");
    EXPECT_LT(peak_kib() - before, 64 * 1024);
    EXPECT_EQ(read_jpeg(read_bytes(dir / "out_text.jpg")).width, 48);

    // A scan repeated a thousand times: stopped past the limit. A flat
    // picture keeps each scan to a few bytes.
    Image flat = allocate_image(256, 256, 3);
    std::fill(flat.pixels.get(), flat.pixels.get() + flat.row_bytes() * flat.height, std::uint8_t{128});
    write_bytes(dir / "scans.jpg", testing::make_repeated_scan_jpeg(flat, 1000));
    EXPECT_THAT(reduce_error(dir / "scans.jpg", dir / "out_scans.jpg", ResizeMode::percent, "50"),
                HasSubstr("スキャン数が多すぎます"));
    // ...while the same file with the scan there a few times is a photo.
    write_bytes(dir / "few.jpg", testing::make_repeated_scan_jpeg(flat, 3));
    EXPECT_EQ(reduce_error(dir / "few.jpg", dir / "out_few.jpg", ResizeMode::percent, "50"), "no error");
}

// On one core the decoder writes rows straight where the resampler keeps
// them; on two they are copied across. Sizes that end part-way through a
// row of blocks, every sampling and grey give the same bytes either way.
TEST(ReduceImage, OneCoreOrTwoGiveTheSameBytes) {
    TempDir dir;
    const struct {
        // With 2 x 2 sampling a block group is 16 x 16 pixels: 640 x 480 divides evenly into 40 x
        // 30 groups, while 641 x 487 leaves 1 column and 7 rows over.
        int width, height, components, luma_h, luma_v, orientation;
    } cases[] = {
        {640, 480, 3, 2, 2, 6}, {641, 487, 3, 2, 2, 1}, {703, 333, 3, 2, 1, 8},
        {500, 371, 3, 1, 2, 3}, {457, 299, 3, 1, 1, 1}, {613, 419, 1, 1, 1, 6},
    };
    for (const auto& c : cases) {
        testing::JpegOptions options;
        options.exif = testing::make_exif(c.orientation);
        options.luma_h = c.luma_h;
        options.luma_v = c.luma_v;
        write_bytes(dir / "in.jpg", testing::make_jpeg(make_pattern(c.width, c.height, c.components), options));
        process_image_resize(dir / "in.jpg", dir / "two.jpg", ResizeMode::pixel, "200");
        // The braces have to give the quality in order to reach the second field, which asks for
        // one core. It must match the quality the call above uses by default, or the bytes would
        // differ for that reason alone.
        process_image_resize(dir / "in.jpg", dir / "one.jpg", ResizeMode::pixel, "200", {kReductionQuality, true});
        EXPECT_EQ(read_bytes(dir / "one.jpg"), read_bytes(dir / "two.jpg")) << c.width << " x " << c.height;
    }
}

// Resampled on a second core, a photo that keeps its orientation is encoded
// there a row of blocks at a time as its planes are made: the same bytes as
// its planes encoded once whole, for sizes that end part-way through a row
// of blocks, every sampling and grey, with EXIF and an ICC profile or none.
TEST(ReduceImage, EncodedAsItIsResampledOrOnceWholeGiveTheSameBytes) {
    if (!PipelinedSink::spreads()) GTEST_SKIP() << "one core: photos are encoded once whole";
    const std::vector<std::uint8_t> icc(3000, 0x42);
    const struct {
        int width, height, components, luma_h, luma_v;
        bool metadata;
    } cases[] = {
        {641, 487, 3, 2, 2, true}, {703, 333, 3, 2, 1, false}, {500, 371, 3, 1, 2, true},
        {457, 299, 3, 1, 1, false}, {613, 419, 1, 1, 1, true},
    };
    for (const auto& c : cases) {
        testing::JpegOptions options;
        if (c.metadata) {
            options.exif = testing::make_exif(1);
            options.icc = icc;
        }
        options.luma_h = c.luma_h;
        options.luma_v = c.luma_v;
        const std::vector<std::uint8_t> file =
            testing::make_jpeg(make_pattern(c.width, c.height, c.components), options);
        const std::vector<std::uint8_t> streamed =
            reduce_to_jpeg(PhotoSource{"in.jpg", std::span(file), nullptr}, {}, ResizeMode::pixel, "200");
        const ReducedImage whole = reduce_source(PhotoInput(file, "in.jpg"), ResizeMode::pixel, 200, {});
        ASSERT_EQ(whole.planes.size(), static_cast<std::size_t>(c.components));
        // A copy, because whole is const and the orientation is set in place. The step brings the
        // EXIF to the form the reduction writes.
        std::vector<std::uint8_t> exif = whole.header.exif;
        set_exif_orientation_normal(exif);
        EXPECT_EQ(streamed, encode_jpeg_planes(whole.planes, whole.header.orientation, kReductionQuality,
                                               whole.header.icc_profile, exif))
            << c.width << " x " << c.height;
        // Equality alone would also hold if both routes had dropped the profile, so its length is
        // checked separately: 3000 with metadata, 0 without.
        EXPECT_EQ(read_jpeg(streamed).icc.size(), c.metadata ? icc.size() : 0u);
    }
}

TEST(ReduceImage, AFileLackingOnlyItsEndMarkerIsAPhoto) {
    TempDir dir;
    const std::vector<std::uint8_t> good = testing::make_jpeg(make_pattern(160, 120, 3));
    const std::vector<std::uint8_t> progressive = testing::make_jpeg(make_pattern(160, 120, 3), {true, 95, {}, {}});
    // Dropping 2 bytes removes only the end marker; dropping 40 also takes image data from the
    // last row. A progressive photo is built up by successive scans, so without the end marker
    // nothing shows whether another was to follow, and it is refused.
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        bool succeeds;
    } cases[] = {
        {"whole", good, true},
        {"end marker missing", {good.begin(), good.end() - 2}, true},
        {"cut in the last row", {good.begin(), good.end() - 40}, false},
        {"progressive, end marker missing", {progressive.begin(), progressive.end() - 2}, false},
    };
    for (const auto& c : cases) {
        write_bytes(dir / "in.jpg", c.bytes);
        const std::string error = reduce_error(dir / "in.jpg", dir / "out.jpg", ResizeMode::percent, "50");
        if (c.succeeds) {
            EXPECT_EQ(error, "no error") << c.label;
            EXPECT_EQ(read_jpeg(read_bytes(dir / "out.jpg")).height, 60) << c.label;
        } else {
            EXPECT_THAT(error, HasSubstr("JPEG を読み込めません")) << c.label;
        }
    }
}

TEST(ReduceImage, BadValueFailsBeforeTheSourceIsOpened) {
    TempDir dir;
    // The source does not exist, so a message about the value proves the order of the checks. The
    // text abc is no number, while 0 is a number out of range.
    EXPECT_EQ(reduce_error(dir / "missing.jpg", dir / "out.jpg", ResizeMode::percent, "abc"), kInvalidValueMessage);
    EXPECT_EQ(reduce_error(dir / "missing.jpg", dir / "out.jpg", ResizeMode::pixel, "0"), kInvalidValueMessage);
    write_bytes(dir / "a.jpg", testing::make_jpeg(make_pattern(50, 50, 3)));
    // A valid number but too large, and the message has to name the limit. The source exists here,
    // so the order of checks is not tested.
    EXPECT_THAT(reduce_error(dir / "a.jpg", dir / "out.jpg", ResizeMode::pixel, "99999999"), HasSubstr("65500"));
    EXPECT_EQ(testing::sorted_entries(dir.path()), std::vector<std::string>{"a.jpg"});
}

TEST(ReduceImage, OntoItselfFailsAndAFailureKeepsTheOldFile) {
    TempDir dir;
    const std::vector<std::uint8_t> original = testing::make_jpeg(make_pattern(80, 60, 3));
    write_bytes(dir / "a.jpg", original);
    EXPECT_THAT(reduce_error(dir / "a.jpg", dir / "a.jpg", ResizeMode::percent, "50"), HasSubstr("同じファイル"));
    EXPECT_EQ(read_bytes(dir / "a.jpg"), original);

    // The first 300 bytes keep the JPEG start but not the whole photo. Which message results is
    // left open below.
    write_bytes(dir / "broken.jpg", std::vector<std::uint8_t>(original.begin(), original.begin() + 300));
    testing::write_file(dir / "out/broken.jpg", "previous");
    EXPECT_NE(reduce_error(dir / "broken.jpg", dir / "out/broken.jpg", ResizeMode::percent, "50"), "no error");
    EXPECT_EQ(testing::read_file(dir / "out/broken.jpg"), "previous");
    EXPECT_EQ(testing::sorted_entries(dir / "out"), std::vector<std::string>{"broken.jpg"});
}

}  // namespace
}  // namespace orvanta
