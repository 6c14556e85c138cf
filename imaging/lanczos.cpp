#include "imaging/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvanta {

namespace {

constexpr double kLobes = 3.0;

double lanczos3(double x) {
    if (x == 0.0) return 1.0;
    if (x <= -kLobes || x >= kLobes) return 0.0;
    const double pi_x = std::numbers::pi * x;
    return kLobes * std::sin(pi_x) * std::sin(pi_x / kLobes) / (pi_x * pi_x);
}

std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

AxisWeights::AxisWeights(int in_size, int out_size) : first_(out_size), count_(out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double filter_scale = std::max(scale, 1.0);
    const double support = kLobes * filter_scale;
    stride_ = static_cast<int>(std::ceil(support)) * 2 + 1;
    weights_.assign(static_cast<std::size_t>(out_size) * stride_, 0.0f);

    std::vector<double> exact(stride_);
    for (int o = 0; o < out_size; ++o) {
        const double centre = (o + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support + 0.5)));
        const int hi = std::min(in_size, static_cast<int>(std::floor(centre + support + 0.5)));
        double sum = 0.0;
        for (int i = lo; i < hi; ++i) sum += exact[i - lo] = lanczos3((i + 0.5 - centre) / filter_scale);
        first_[o] = lo;
        count_[o] = hi - lo;
        float* w = weights_.data() + static_cast<std::size_t>(o) * stride_;
        for (int i = 0; i < hi - lo; ++i) w[i] = static_cast<float>(exact[i] / sum);
    }
}

LanczosResampler::LanczosResampler(int in_w, int in_h, int out_w, int out_h, int components)
    : horizontal_(in_w, out_w),
      vertical_(in_h, out_h),
      components_(components),
      in_h_(in_h),
      out_row_values_(static_cast<std::size_t>(out_w) * components),
      accumulator_(out_row_values_),
      output_(allocate_image(out_w, out_h, components)) {
    check_memory_budget(static_cast<std::uint64_t>(vertical_.max_count()) * out_row_values_ * sizeof(float),
                        "縮小の作業領域");
    ring_.resize(static_cast<std::size_t>(vertical_.max_count()) * out_row_values_);
}

void LanczosResampler::resample_horizontally(const std::uint8_t* in, float* out) const {
    const int n = components_;
    const int out_w = static_cast<int>(out_row_values_ / n);
    for (int x = 0; x < out_w; ++x) {
        const float* w = horizontal_.weights(x);
        const std::uint8_t* src = in + static_cast<std::size_t>(horizontal_.first(x)) * n;
        const int count = horizontal_.count(x);
        float sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k, src += n) {
            for (int c = 0; c < n; ++c) sum[c] += w[k] * src[c];
        }
        for (int c = 0; c < n; ++c) out[x * n + c] = sum[c];
    }
}

void LanczosResampler::push_row(const std::uint8_t* row) {
    if (rows_in_ >= in_h_) return;
    const int slot = rows_in_ % vertical_.max_count();
    resample_horizontally(row, ring_.data() + static_cast<std::size_t>(slot) * out_row_values_);
    ++rows_in_;
    emit_ready_rows();
}

void LanczosResampler::emit_ready_rows() {
    const int capacity = vertical_.max_count();
    while (next_out_ < output_.height &&
           vertical_.first(next_out_) + vertical_.count(next_out_) <= rows_in_) {
        const float* w = vertical_.weights(next_out_);
        std::fill(accumulator_.begin(), accumulator_.end(), 0.0f);
        for (int k = 0; k < vertical_.count(next_out_); ++k) {
            const int slot = (vertical_.first(next_out_) + k) % capacity;
            const float* source = ring_.data() + static_cast<std::size_t>(slot) * out_row_values_;
            const float weight = w[k];
            for (std::size_t i = 0; i < out_row_values_; ++i) accumulator_[i] += weight * source[i];
        }
        std::uint8_t* out = output_.row(next_out_);
        for (std::size_t i = 0; i < out_row_values_; ++i) out[i] = to_byte(accumulator_[i]);
        ++next_out_;
    }
}

}  // namespace orvanta
