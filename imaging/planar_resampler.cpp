#include "imaging/planar_resampler.h"

namespace orvanta {

namespace {

bool reverses_columns(int orientation) {
    return orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
}

bool reverses_rows(int orientation) {
    return orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
}

// The weights of one axis of a chroma plane: in_size samples, each covering
// factor pixels of a source side of `side` pixels, to the output's chroma
// samples, each covering 2 of out_side pixels. Output sample o covers
// output pixels 2o and 2o + 1, whose centre lies at (2o + 1) * side /
// out_side source pixels, that is at that / factor source samples; a grid
// anchored at the far end of an odd side starts one pixel earlier.
AxisWeights chroma_axis(int in_size, int factor, int side, int out_side, bool reversed) {
    const int out_size = (out_side + 1) / 2;
    const double scale = 2.0 * side / (static_cast<double>(out_side) * factor);
    const double offset = reversed && out_side % 2 == 1 ? -0.5 * scale : 0.0;
    return AxisWeights(in_size, out_size, scale, offset);
}

}  // namespace

PlanarResampler::PlanarResampler(int width, int height, const PlaneLayout& layout, int out_w, int out_h,
                                 int orientation) {
    planes_.reserve(layout.count);
    planes_.emplace_back(width, height, AxisWeights(width, out_w), AxisWeights(height, out_h));
    for (int c = 1; c < layout.count; ++c) {
        planes_.emplace_back(
            layout.width[c], layout.height[c],
            chroma_axis(layout.width[c], layout.factor_x[c], width, out_w, reverses_columns(orientation)),
            chroma_axis(layout.height[c], layout.factor_y[c], height, out_h, reverses_rows(orientation)));
    }
}

bool PlanarResampler::complete() const {
    for (const LanczosResampler& plane : planes_) {
        if (!plane.complete()) return false;
    }
    return true;
}

std::vector<Image> PlanarResampler::take_planes() {
    std::vector<Image> planes;
    for (LanczosResampler& plane : planes_) planes.push_back(plane.take_output());
    return planes;
}

}  // namespace orvanta
