/*
 * Holds the imaging helpers against answers obtained by other means: hand-worked tables for sizes
 * and turns, Python's Unicode data for digits, and a plain double-precision filter for the
 * resampler. Orientation tests allocate an image from an UprightView's dimensions and let the view
 * fill it row by row. Resampler tests push the source rows from top to bottom and take the output
 * once the resampler reports itself complete. EXIF blocks and patterned images are built in memory
 * by the shared fixtures, while the digit test needs python3 on the path.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numbers>

#include "imaging/exif.h"
#include "imaging/lanczos.h"
#include "imaging/orientation.h"
#include "imaging/resize_value.h"
#include "imaging/target_size.h"
#include "files/file_error.h"
#include "tests/support/jpeg_fixtures.h"

namespace orvanta {
namespace {

// The result takes its size from the view, not from the stored image, because a quarter turn swaps
// the sides: a 3 x 2 image under orientation 6 comes out 2 x 3.
Image upright_image(const Image& stored, int orientation) {
    const UprightView view(stored, orientation);
    Image upright = allocate_image(view.width(), view.height(), view.components());
    for (int y = 0; y < view.height(); ++y) view.row(y, upright.row(y));
    return upright;
}

// Folds both outcomes into one string, so that a single comparison checks that the text was
// refused and with which message. An accepted text gives "valid", which cannot match the message;
// an exception of another type is not caught and fails the test.
std::string value_error(const std::string& text) {
    try {
        parse_resize_value(text);
    } catch (const FileError& error) {
        return error.what();
    }
    return "valid";
}

TEST(ResizeValue, AcceptsWhatAUserMightType) {
    // Outer white space goes, U+3000 included, and single underscores between digits are dropped,
    // so "1_0_0" is 100. Thirty nines would not fit in 64 bits and must stop at kValueCeiling
    // rather than wrap round.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"50", 50},         {" 50 ", 50},     {"\u3000\uff15\uff10\u3000", 50}, {"\uff15\uff10", 50},
        {"+7", 7},          {"0050", 50},     {"1_920", 1920},                  {"\u0661\u0662", 12},
        {"\t1920\n", 1920}, {"1_0_0", 100},   {std::string(30, '9'), kValueCeiling},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_resize_value(text), expected) << text;
}

TEST(ResizeValue, RejectsEverythingElseWithTheFixedMessage) {
    // Thirty-one digits are refused outright, although thirty above are accepted and capped. A
    // sign must touch its digits, an underscore needs a digit on both sides, and zero is refused
    // with or without a sign. U+00BD, the one-half sign, has a numeric value but is no decimal
    // digit.
    for (const std::string& text : std::vector<std::string>{"", " ", "50.0", "abc", "0", "-5", "+", "-0", "_5", "5_", "5__0", "0x10", "1e3",
                                    "+ 5", "5 0", "５0a", "++5", std::string(31, '1'), "\u00bd"}) {
        EXPECT_EQ(value_error(text), kInvalidValueMessage) << text;
    }
}

// Python prints one "code digit" pair for each code point that has a decimal value. The first loop
// compares those values, the second requires -1 for all other code points. A digit known to the
// Unicode version of one side but not of the other shows up as a failure.
TEST(ResizeValue, DigitsOfEveryScriptAgreeWithPython) {
    FILE* pipe = ::popen("python3 -c \"import unicodedata as u\n"
                         "for c in range(0x110000):\n"
                         " d = u.decimal(chr(c), None)\n"
                         " if d is not None: print(c, d)\"",
                         "r");
    ASSERT_NE(pipe, nullptr);
    unsigned code = 0;
    int digit = 0;
    int seen = 0;
    // One flag for each code point up to U+10FFFF, so any code Python prints is a valid index.
    std::vector<bool> is_digit(0x110000);
    while (std::fscanf(pipe, "%u %d", &code, &digit) == 2) {
        ++seen;
        is_digit[code] = true;
        EXPECT_EQ(decimal_digit_value(code), digit) << std::hex << code;
    }
    // popen succeeds as soon as the shell starts, even where python3 is absent; that failure
    // appears only here, in the exit status.
    ASSERT_EQ(::pclose(pipe), 0);
    // Guards against a run that ends well but prints little or nothing, which would leave the
    // first loop with hardly anything to compare.
    EXPECT_GT(seen, 600);
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (!is_digit[c]) {
            // Stops at the first mismatch, since carrying on could report over a million lines.
            ASSERT_EQ(decimal_digit_value(c), -1) << std::hex << static_cast<unsigned>(c);
        }
    }
}

TEST(TargetSize, WorkedSizesAndDoublePrecisionEdges) {
    struct Case {
        int w, h;
        ResizeMode mode;
        int value;
        PixelSize expected;
    };
    // Sides are cut down, not rounded: 33 % of 4032 x 3024 is 1330.56 x 997.92 and gives 1330 x
    // 997. Double precision shows as well: 100 * 0.29 lands just under 29 and gives 28, and 783
    // scaled by 1280 / 1044 gives 959 although the exact answer is 960. A side that would fall to
    // 0 becomes 1, as in 1 x 1000 at 50 %.
    const Case cases[] = {
        {4032, 3024, ResizeMode::percent, 50, {2016, 1512}}, {4032, 3024, ResizeMode::percent, 33, {1330, 997}},
        {4032, 3024, ResizeMode::pixel, 1920, {1920, 1440}}, {3024, 4032, ResizeMode::pixel, 1920, {1440, 1920}},
        {6000, 4000, ResizeMode::pixel, 1920, {1920, 1280}}, {1000, 1000, ResizeMode::pixel, 500, {500, 500}},
        {800, 600, ResizeMode::pixel, 1920, {1920, 1440}},   {1, 1000, ResizeMode::percent, 50, {1, 500}},
        {100, 100, ResizeMode::percent, 29, {28, 28}},       {1044, 783, ResizeMode::pixel, 1280, {1280, 959}},
        {200, 100, ResizeMode::percent, 150, {300, 150}},    {3000, 4000, ResizeMode::pixel, 1000, {750, 1000}},
        {5, 3, ResizeMode::percent, 1, {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compute_target_size(c.w, c.h, c.mode, c.value), c.expected) << c.w << "x" << c.h << " " << c.value;
    }
}

// The longest side allowed is 65500: that value passes below and 65501 throws. In percent mode the
// computed side counts, so 4000 at 2000 % makes 80000 and fails. The capped value kValueCeiling
// must also end in the error and not in an overflowed size.
TEST(TargetSize, SidesBeyondJpegFailWithADescription) {
    EXPECT_THROW(compute_target_size(100, 100, ResizeMode::pixel, 65501), FileError);
    EXPECT_THROW(compute_target_size(4000, 3000, ResizeMode::percent, 2000), FileError);
    EXPECT_THROW(compute_target_size(4000, 3000, ResizeMode::percent, kValueCeiling), FileError);
    EXPECT_EQ(compute_target_size(100, 50, ResizeMode::pixel, 65500), (PixelSize{65500, 32750}));
    try {
        compute_target_size(10, 10, ResizeMode::pixel, 70000);
    } catch (const FileError& error) {
        // The message names the size that was asked for; a square source gives 70000 on both
        // sides.
        EXPECT_THAT(error.what(), ::testing::HasSubstr("70000 x 70000"));
    }
}

TEST(Exif, ReadsAndNormalisesOrientationInBothByteOrders) {
    for (const bool little : {true, false}) {
        std::vector<std::uint8_t> exif = testing::make_exif(6, little);
        EXPECT_EQ(read_exif_orientation(exif), 6);
        const std::vector<std::uint8_t> before = exif;
        set_exif_orientation_normal(exif);
        EXPECT_EQ(read_exif_orientation(exif), 1);
        std::size_t changed = 0;
        // Orientation is a 16-bit value, so going from 6 to 1 alters its low byte alone, whichever
        // end that byte is stored at. A second changed byte would mean that something else in the
        // block was touched.
        for (std::size_t i = 0; i < exif.size(); ++i) changed += exif[i] != before[i];
        EXPECT_EQ(changed, 1u);
    }
}

// Where the photo is turned, or its thumbnail is to be, the thumbnail no
// longer matches it: no directory leads to it, and every orientation tag
// says normal. A thumbnail that matches is kept as it was.
TEST(Exif, EveryOrientationTagWrittenStatesTheNormalOne) {
    const struct {
        int photo, thumbnail;
        bool thumbnail_kept;
    } cases[] = {{6, 6, false}, {1, 8, false}, {3, 1, false}, {1, 1, true}};
    for (const bool little : {true, false}) {
        for (const auto& [photo, thumbnail, kept] : cases) {
            SCOPED_TRACE(::testing::Message() << photo << "/" << thumbnail << (little ? " II" : " MM"));
            std::vector<std::uint8_t> exif = testing::make_exif(photo, little, thumbnail);
            // Proves that the fixture really holds a thumbnail with this orientation; otherwise
            // the 0 expected after the change would say nothing.
            ASSERT_EQ(testing::thumbnail_orientation(exif), thumbnail);
            const std::size_t size = exif.size();
            set_exif_orientation_normal(exif);
            EXPECT_EQ(read_exif_orientation(exif), 1);
            // A 0 here means that no directory leads to the thumbnail any more.
            EXPECT_EQ(testing::thumbnail_orientation(exif), kept ? 1 : 0);
            // The block is edited in place at its old length, so the offsets stored inside it
            // still hold.
            EXPECT_EQ(exif.size(), size);
        }
    }
}

TEST(Exif, DamagedBlocksGiveNoOrientationAndNoCrash) {
    // Photo and thumbnail carry different values, 8 and 6, so a reader that strayed into the
    // thumbnail's directory would return 6 and be noticed.
    const std::vector<std::uint8_t> good = testing::make_exif(8, true, 6);
    EXPECT_EQ(read_exif_orientation({}), 0);
    EXPECT_EQ(read_exif_orientation(std::vector<std::uint8_t>(good.begin(), good.begin() + 10)), 0);
    // Cuts the block at every possible length. Reading must give the true value or none, and the
    // rewriting step must also cope with tags and offsets that lead past the end.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<std::uint8_t> truncated(good.begin(), good.begin() + cut);
        const int orientation = read_exif_orientation(truncated);
        EXPECT_TRUE(orientation == 0 || orientation == 8);
        set_exif_orientation_normal(truncated);
    }
    std::vector<std::uint8_t> far = good;
    // Read in little-endian order these bytes make 0x7FFFFFFF, so even adding a small header
    // length to the offset would overflow a signed 32-bit integer.
    far[10] = 0xFF, far[11] = 0xFF, far[12] = 0xFF, far[13] = 0x7F;  // directory offset far outside
    EXPECT_EQ(read_exif_orientation(far), 0);
    std::vector<std::uint8_t> many = good;
    many[14] = 0xFF, many[15] = 0xFF;  // 65535 entries in a small block...
    // Entries are 12 bytes long and start at byte 16, so byte 28 is the low byte of the second
    // entry's tag. It turns 0x0112, orientation, into 0x0113, and the search has to stop at the
    // end of the block instead of trusting the count.
    many[28] = 0x13;                   // ...and none of those inside it is the orientation
    EXPECT_EQ(read_exif_orientation(many), 0);
    std::vector<std::uint8_t> not_tiff = good;
    // Byte 6 follows the six-byte Exif prefix and begins the byte-order mark, which now reads
    // neither "II" nor "MM".
    not_tiff[6] = 'X';
    EXPECT_EQ(read_exif_orientation(not_tiff), 0);
}

TEST(Orientation, EachValueTurnsTheImageUpright) {
    // Stored:  1 2 3
    //          4 5 6
    const std::vector<std::pair<int, std::vector<std::vector<int>>>> cases{
        {1, {{1, 2, 3}, {4, 5, 6}}}, {2, {{3, 2, 1}, {6, 5, 4}}},      {3, {{6, 5, 4}, {3, 2, 1}}},
        {4, {{4, 5, 6}, {1, 2, 3}}}, {5, {{1, 4}, {2, 5}, {3, 6}}},    {6, {{4, 1}, {5, 2}, {6, 3}}},
        {7, {{6, 3}, {5, 2}, {4, 1}}}, {8, {{3, 6}, {2, 5}, {1, 4}}},  {9, {{1, 2, 3}, {4, 5, 6}}},
    };
    // Value 9 lies outside the defined range of 1 to 8 and must leave the image as stored, like 1.
    for (const auto& [orientation, expected] : cases) {
        Image stored = allocate_image(3, 2, 1);
        for (int i = 0; i < 6; ++i) stored.pixels[i] = static_cast<std::uint8_t>(i + 1);
        const Image upright = upright_image(stored, orientation);
        ASSERT_EQ(upright.height, static_cast<int>(expected.size())) << orientation;
        ASSERT_EQ(upright.width, static_cast<int>(expected[0].size())) << orientation;
        for (int y = 0; y < upright.height; ++y) {
            for (int x = 0; x < upright.width; ++x) EXPECT_EQ(upright.row(y)[x], expected[y][x]) << orientation;
        }
    }
}

// Rows made together, 8 or 16 at a time in tiles where a plane is turned a
// quarter, are the rows made one by one, in every orientation, for tiles
// whole and cut at the right edge.
TEST(Orientation, RowsMadeTogetherAreTheRowsMadeOneByOne) {
    // 37 and 53 are multiples of neither 8 nor 16 and leave a partial tile at the edge; 64 and 48
    // are multiples of both and leave none.
    for (const auto& [width, height] : {std::pair{37, 53}, std::pair{64, 48}}) {
        Image stored = allocate_image(width, height, 1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) stored.row(y)[x] = static_cast<std::uint8_t>(x * 7 + y * 13);
        }
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const UprightView view(stored, orientation);
            for (const int count : {1, 3, 8, 16}) {
                // The furthest row asked for is 5 + 16 - 1 = 20, well inside the shortest side of
                // 37. Starting at 5 covers a group that does not begin on a tile boundary.
                for (const int first : {0, 5}) {
                    std::vector<std::vector<std::uint8_t>> together(count, std::vector<std::uint8_t>(view.width()));
                    std::vector<std::uint8_t*> out;
                    // The pointers stay good because neither the outer vector nor its rows are
                    // resized afterwards.
                    for (auto& row : together) out.push_back(row.data());
                    view.rows(first, count, out.data());
                    std::vector<std::uint8_t> alone(view.width());
                    for (int k = 0; k < count; ++k) {
                        view.row(first + k, alone.data());
                        EXPECT_EQ(together[k], alone) << width << " x " << height << ", orientation " << orientation
                                                      << ", rows " << first << " + " << k << " of " << count;
                    }
                }
            }
        }
    }
}

// The filter written plainly, in double precision: a reference for the
// production resampler.
std::vector<std::vector<double>> reference_weights(int in, int out, std::vector<int>& first) {
    const double scale = static_cast<double>(in) / out;
    // When shrinking, the filter widens with the scale so that it covers all the source pixels
    // behind one output pixel: 640 to 100 has scale 6.4 and reaches 19.2 pixels to each side. When
    // enlarging it keeps its natural reach of 3.
    const double fs = std::max(scale, 1.0);
    const double support = 3.0 * fs;
    const auto lanczos = [](double x) {
        // The formula would divide zero by zero here; 1 is its limit.
        if (x == 0) return 1.0;
        if (std::abs(x) >= 3) return 0.0;
        const double px = std::numbers::pi * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    std::vector<std::vector<double>> all(out);
    first.assign(out, 0);
    for (int o = 0; o < out; ++o) {
        // Pixel centres lie at half positions, so output pixel 0 of 640 to 100 is centred on 3.2
        // in source coordinates.
        const double centre = (o + 0.5) * scale;
        double sum = 0;
        first[o] = std::max(0, static_cast<int>(std::ceil(centre - support - 0.5)));
        for (int i = first[o]; i < in && i + 0.5 < centre + support; ++i) {
            all[o].push_back(lanczos((i + 0.5 - centre) / fs));
            sum += all[o].back();
        }
        // Near an edge part of the filter falls outside the image and is dropped. Dividing by the
        // sum brings the rest back to a total of 1, so flat areas keep their value.
        for (double& w : all[o]) w /= sum;
    }
    return all;
}

// Filters across, then down, and keeps the middle result in unrounded doubles, so that rounding
// happens once at the end.
std::vector<double> reference_resample(const Image& in, int out_w, int out_h) {
    std::vector<int> fx, fy;
    const auto wx = reference_weights(in.width, out_w, fx);
    const auto wy = reference_weights(in.height, out_h, fy);
    const int n = in.components;
    std::vector<double> horizontal(static_cast<std::size_t>(in.height) * out_w * n);
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < out_w; ++x) {
            for (int c = 0; c < n; ++c) {
                double sum = 0;
                for (std::size_t k = 0; k < wx[x].size(); ++k) sum += wx[x][k] * in.row(y)[(fx[x] + k) * n + c];
                horizontal[(static_cast<std::size_t>(y) * out_w + x) * n + c] = sum;
            }
        }
    }
    std::vector<double> result(static_cast<std::size_t>(out_h) * out_w * n);
    for (int y = 0; y < out_h; ++y) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(out_w) * n; ++i) {
            double sum = 0;
            for (std::size_t k = 0; k < wy[y].size(); ++k) sum += wy[y][k] * horizontal[(fy[y] + k) * out_w * n + i];
            // The filter has negative lobes and overshoots beside sharp edges, hence the clamp to
            // what a byte can hold.
            result[static_cast<std::size_t>(y) * out_w * n + i] = std::clamp(std::round(sum), 0.0, 255.0);
        }
    }
    return result;
}

Image resample(const Image& in, int out_w, int out_h) {
    LanczosResampler resampler(in.width, in.height, out_w, out_h, in.components);
    for (int y = 0; y < in.height; ++y) resampler.push_row(in.row(y));
    // An ASSERT macro would not compile here, as it returns without a value.
    EXPECT_TRUE(resampler.complete());
    return resampler.take_output();
}

struct ResampleCase {
    int in_w, in_h, out_w, out_h, components;
};

class ResamplerAgreement : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResamplerAgreement, WithinOneAlmostEverywhereAndTwoEverywhere) {
    const ResampleCase& c = GetParam();
    const Image in = testing::make_pattern(c.in_w, c.in_h, c.components, c.in_w * 31 + c.out_h);
    const Image out = resample(in, c.out_w, c.out_h);
    const std::vector<double> expected = reference_resample(in, c.out_w, c.out_h);
    std::size_t off_by_more_than_one = 0;
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int diff = std::abs(out.pixels[i] - static_cast<int>(expected[i]));
        worst = std::max(worst, diff);
        off_by_more_than_one += diff > 1;
    }
    EXPECT_LE(worst, 2);
    // At most one sample in a thousand may be off by 2. Multiplying avoids integer division: 23 x
    // 17 x 3 gives 1173 samples and allows one, while an output under 1000 samples allows none.
    EXPECT_LE(off_by_more_than_one * 1000, expected.size());
}

// Besides plain shrinking and enlarging, the list has sides of one pixel, an unchanged size, and
// 301 x 199 to 299 x 201, which shrinks one axis while enlarging the other.
INSTANTIATE_TEST_SUITE_P(Sizes, ResamplerAgreement,
                         ::testing::Values(ResampleCase{97, 61, 23, 17, 3}, ResampleCase{13, 7, 40, 29, 3},
                                           ResampleCase{640, 480, 100, 75, 1}, ResampleCase{50, 40, 50, 40, 4},
                                           ResampleCase{1, 50, 1, 20, 3}, ResampleCase{50, 1, 3, 1, 1},
                                           ResampleCase{1, 1, 7, 5, 3}, ResampleCase{301, 199, 299, 201, 4},
                                           ResampleCase{1000, 3, 17, 1, 3}, ResampleCase{9, 1000, 2, 333, 1}));

// An image kept at its size takes its rows as they come; the filter itself,
// run over every tap, leaves every pixel as it was, sharp edges included.
TEST(Resampler, AnImageKeptAtItsSizeIsItsOwnPixels) {
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {64, 1}, {1, 64}, {1920, 1200}, {1200, 1920}};
    for (const auto& [w, h] : sizes) {
        Image edges = testing::make_pattern(w, h, 1, w + h);
        for (int y = 0; y < h; y += 3) {
            for (int x = 0; x < w; ++x) edges.row(y)[x] = ((x + y) & 1) != 0 ? 255 : 0;
        }
        // Weights handed over explicitly make the filter run even though the size stays. At scale
        // 1 the other taps fall on zeros of the filter, leaving one weight of 1 for the pixel
        // itself.
        LanczosResampler filter(w, h, AxisWeights(w, w), AxisWeights(h, h));
        for (int y = 0; y < h; ++y) filter.push_row(edges.row(y));
        ASSERT_TRUE(filter.complete());
        const Image filtered = filter.take_output();
        EXPECT_EQ(0, std::memcmp(filtered.pixels.get(), edges.pixels.get(), edges.row_bytes() * h)) << w << "x" << h;

        for (const int components : {1, 3, 4}) {
            const Image in = testing::make_pattern(w, h, components, w * 7 + components);
            const Image kept = resample(in, w, h);
            ASSERT_EQ(kept.width, w);
            ASSERT_EQ(kept.height, h);
            EXPECT_EQ(0, std::memcmp(kept.pixels.get(), in.pixels.get(), in.row_bytes() * h)) << w << "x" << h;
        }
    }
}

TEST(Resampler, TurningBeforeOrAfterGivesTheSameImage) {
    const Image stored = testing::make_pattern(123, 77, 3, 5);
    for (int orientation = 2; orientation <= 8; ++orientation) {
        // For orientations that swap the sides the stored image is reduced to 30 x 41, which
        // becomes the same 41 x 30 once turned.
        const bool swap = orientation_transposes(orientation);
        // Small first, then upright...
        const Image after = upright_image(resample(stored, swap ? 30 : 41, swap ? 41 : 30), orientation);
        // ...against upright first, then small.
        const Image before = resample(upright_image(stored, orientation), 41, 30);
        ASSERT_EQ(after.width, before.width);
        int worst = 0;
        for (std::size_t i = 0; i < after.row_bytes() * after.height; ++i) {
            worst = std::max(worst, std::abs(after.pixels[i] - before.pixels[i]));
        }
        // The two routes meet the pixels in a different order or direction, so rounding may differ
        // by one level.
        EXPECT_LE(worst, 1) << orientation;
    }
}

}  // namespace
}  // namespace orvanta
