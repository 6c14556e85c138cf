#include "imaging/planar_resampler.h"

#include <algorithm>

#include "imaging/fixed_point_passes.h"
#include "imaging/weights_cache.h"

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
AxisGrid chroma_axis(int in_size, int factor, int side, int out_side, bool reversed) {
    const int out_size = (out_side + 1) / 2;
    const double scale = 2.0 * side / (static_cast<double>(out_side) * factor);
    const double offset = reversed && out_side % 2 == 1 ? -0.5 * scale : 0.0;
    return {in_size, out_size, scale, offset};
}

AxisGrid luma_axis(int in_size, int out_size) {
    return {in_size, out_size, static_cast<double>(in_size) / out_size, 0.0};
}

}  // namespace

PlanarResampler::PlanarResampler(int width, int height, const PlaneLayout& layout, int out_w, int out_h,
                                 int orientation, Arithmetic arithmetic) {
    planes_.reserve(layout.count);
    const auto add = [&](int in_w, int in_h, const AxisGrid& horizontal, const AxisGrid& vertical) {
        if (arithmetic == Arithmetic::fixed_point) {
            auto h = fixed_point_weights(horizontal, kLargestBetweenPasses);
            auto v = fixed_point_weights(vertical, 255);
            if (h->exact_enough() && v->exact_enough()) {
                planes_.emplace_back(std::in_place_type<PlaneResampler>, in_w, in_h, std::move(h), std::move(v));
                return;
            }
        }
        planes_.emplace_back(std::in_place_type<LanczosResampler>, in_w, in_h,
                             AxisWeights(horizontal.in_size, horizontal.out_size, horizontal.scale, horizontal.offset),
                             AxisWeights(vertical.in_size, vertical.out_size, vertical.scale, vertical.offset));
    };
    add(width, height, luma_axis(width, out_w), luma_axis(height, out_h));
    for (int c = 1; c < layout.count; ++c) {
        add(layout.width[c], layout.height[c],
            chroma_axis(layout.width[c], layout.factor_x[c], width, out_w, reverses_columns(orientation)),
            chroma_axis(layout.height[c], layout.factor_y[c], height, out_h, reverses_rows(orientation)));
    }
}

std::uint8_t* PlanarResampler::row_space(int plane, int ahead) {
    if (auto* fixed = std::get_if<PlaneResampler>(&planes_[plane])) return fixed->row_space(ahead);
    return nullptr;
}

void PlanarResampler::push_row(int plane, const std::uint8_t* samples) {
    std::visit([samples](auto& resampler) { resampler.push_row(samples); }, planes_[plane]);
}

bool PlanarResampler::complete() const {
    return std::all_of(planes_.begin(), planes_.end(), [](const auto& plane) {
        return std::visit([](const auto& resampler) { return resampler.complete(); }, plane);
    });
}

void PlanarResampler::rows_out(int* rows) const {
    for (std::size_t c = 0; c < planes_.size(); ++c) {
        rows[c] = std::visit([](const auto& resampler) { return resampler.rows_out(); }, planes_[c]);
    }
}

std::vector<const Image*> PlanarResampler::outputs() const {
    std::vector<const Image*> outputs;
    for (const auto& plane : planes_) {
        outputs.push_back(std::visit([](const auto& resampler) { return &resampler.output(); }, plane));
    }
    return outputs;
}

std::vector<Image> PlanarResampler::take_planes() {
    std::vector<Image> planes;
    for (auto& plane : planes_) {
        planes.push_back(std::visit([](auto& resampler) { return resampler.take_output(); }, plane));
    }
    return planes;
}

}  // namespace orvanta
