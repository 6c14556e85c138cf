#include "tests/support/planar_agreement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "files/source_file.h"
#include "imaging/orientation.h"
#include "imaging/reduce_image.h"

namespace orvanta::testing {

namespace {

// An upright plane, whole.
std::vector<float> upright_plane(const Image& plane, int orientation, int& width, int& height) {
    const UprightView view(plane, orientation);
    width = view.width();
    height = view.height();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * plane.components);
    std::vector<float> out;
    for (int y = 0; y < height; ++y) {
        view.row(y, row.data());
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

PlanarAgreement compare_planar_with_rgb(const std::string& jpeg_path, ResizeMode mode, std::int64_t value) {
    const SourceFile source(jpeg_path);
    const ReducedImage planar = reduce_source(PhotoInput(source), mode, value, {kReductionQuality, true, true});
    const ReducedImage rgb = reduce_source(PhotoInput(source), mode, value, {kReductionQuality, true, false});
    PlanarAgreement agreement;
    agreement.planar = !planar.planes.empty();
    if (!agreement.planar || !rgb.pixels) return agreement;
    const int orientation = planar.header.orientation;

    int width = 0;
    int height = 0;
    const std::vector<float> pixels = upright_plane(*rgb.pixels, orientation, width, height);
    const int components = rgb.pixels->components;
    // The RGB path's planes as its encoder makes them.
    std::vector<std::vector<float>> reference(components == 1 ? 1 : 3);
    reference[0].resize(static_cast<std::size_t>(width) * height);
    std::vector<float> cb(reference[0].size());
    std::vector<float> cr(reference[0].size());
    for (std::size_t i = 0; i < reference[0].size(); ++i) {
        if (components == 1) {
            reference[0][i] = pixels[i];
            continue;
        }
        const float r = pixels[i * 3];
        const float g = pixels[i * 3 + 1];
        const float b = pixels[i * 3 + 2];
        reference[0][i] = 0.299f * r + 0.587f * g + 0.114f * b;
        cb[i] = -0.168736f * r - 0.331264f * g + 0.5f * b + 128.0f;
        cr[i] = 0.5f * r - 0.418688f * g - 0.081312f * b + 128.0f;
    }
    if (components == 3) {
        const int cw = (width + 1) / 2;
        const int ch = (height + 1) / 2;
        for (int c = 1; c <= 2; ++c) {
            const std::vector<float>& full = c == 1 ? cb : cr;
            reference[c].resize(static_cast<std::size_t>(cw) * ch);
            for (int y = 0; y < ch; ++y) {
                for (int x = 0; x < cw; ++x) {
                    // libjpeg repeats the last column and row to fill a pair.
                    const int x1 = std::min(2 * x + 1, width - 1);
                    const int y1 = std::min(2 * y + 1, height - 1);
                    reference[c][static_cast<std::size_t>(y) * cw + x] =
                        (full[static_cast<std::size_t>(2 * y) * width + 2 * x] + full[static_cast<std::size_t>(2 * y) * width + x1] +
                         full[static_cast<std::size_t>(y1) * width + 2 * x] + full[static_cast<std::size_t>(y1) * width + x1]) /
                        4.0f;
                }
            }
        }
    }

    double sum_abs = 0;
    double sum_square = 0;
    for (std::size_t c = 0; c < reference.size(); ++c) {
        int plane_w = 0;
        int plane_h = 0;
        const std::vector<float> got = upright_plane(planar.planes[c], orientation, plane_w, plane_h);
        for (std::size_t i = 0; i < got.size() && i < reference[c].size(); ++i) {
            const double difference = std::abs(got[i] - std::clamp(std::round(reference[c][i]), 0.0f, 255.0f));
            sum_abs += difference;
            sum_square += difference * difference;
            agreement.max_abs = std::max(agreement.max_abs, static_cast<int>(difference));
            ++agreement.samples;
        }
    }
    agreement.mean_abs = sum_abs / static_cast<double>(agreement.samples);
    const double mse = sum_square / static_cast<double>(agreement.samples);
    agreement.psnr = mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
    return agreement;
}

}  // namespace orvanta::testing
