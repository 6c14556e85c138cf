#include "imaging/lanczos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// The inner loops are built twice, for plain x86-64 and for AVX2 with FMA,
// and the processor picks at run time; not under ThreadSanitizer, whose
// runtime is not ready when the picking runs at load, nor on Windows, whose
// executables have no such picking at load (ifunc).
#if defined(__x86_64__) && !defined(ORVANTA_NO_VECTOR_CLONES) && !defined(_WIN32)
#define ORVANTA_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORVANTA_VECTOR_CLONES
#endif

namespace orvanta {

namespace {

constexpr double kLobes = 3.0;
constexpr int kVectorFloats = 8;

// The filter at x, given sin(pi x) and sin(pi x / 3).
double lanczos3(double x, double sin_pi_x, double sin_pi_x_third) {
    if (x == 0.0) return 1.0;
    if (x <= -kLobes || x >= kLobes) return 0.0;
    const double pi_x = std::numbers::pi * x;
    return kLobes * sin_pi_x * sin_pi_x_third / (pi_x * pi_x);
}

// sin(a), sin(a + step), sin(a + 2 step)...: each by turning the last by
// step, so a window of taps costs one sine and cosine, not one sine a tap.
class SineSteps {
public:
    SineSteps(double start, double step)
        : sin_(std::sin(start)), cos_(std::cos(start)), step_sin_(std::sin(step)), step_cos_(std::cos(step)) {}
    double value() const { return sin_; }
    void next() {
        const double turned_sin = sin_ * step_cos_ + cos_ * step_sin_;
        cos_ = cos_ * step_cos_ - sin_ * step_sin_;
        sin_ = turned_sin;
    }

private:
    double sin_;
    double cos_;
    double step_sin_;
    double step_cos_;
};

ORVANTA_VECTOR_CLONES
void widen(const std::uint8_t* in, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
}

// out[i] = the weighted sum of rows[k][i] over k: each source row is read
// once and each output value written once, a tile at a time so the sums
// stay in registers.
ORVANTA_VECTOR_CLONES
void sum_rows(const float* const* rows, const float* weights, int count, std::size_t n, float* out) {
    constexpr std::size_t kTile = 64;
    std::size_t x0 = 0;
    for (; x0 + kTile <= n; x0 += kTile) {
        float sums[kTile] = {};
        for (int k = 0; k < count; ++k) {
            const float w = weights[k];
            const float* row = rows[k] + x0;
#pragma omp simd
            for (std::size_t i = 0; i < kTile; ++i) sums[i] += w * row[i];
        }
        for (std::size_t i = 0; i < kTile; ++i) out[x0 + i] = sums[i];
    }
    for (std::size_t i = x0; i < n; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < count; ++k) sum += weights[k] * rows[k][i];
        out[i] = sum;
    }
}

// One plane of one row: out[x] = the weighted sum of its window in plane.
ORVANTA_VECTOR_CLONES
void resample_plane(const float* plane, const int* firsts, const float* weights, int stride, int out_w, float* out) {
    for (int x = 0; x < out_w; ++x) {
        const float* w = weights + static_cast<std::size_t>(x) * stride;
        const float* p = plane + firsts[x];
        float sum = 0.0f;
#pragma omp simd reduction(+ : sum)
        for (int k = 0; k < stride; ++k) sum += w[k] * p[k];
        out[x] = sum;
    }
}

ORVANTA_VECTOR_CLONES
void narrow(const float* in, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(in[i] + 0.5f, 0.0f, 255.0f));
}

}  // namespace

AxisWeights::AxisWeights(int in_size, int out_size)
    : AxisWeights(in_size, out_size, static_cast<double>(in_size) / out_size, 0.0) {}

AxisWeights::AxisWeights(int in_size, int out_size, double scale, double offset)
    : first_(out_size), count_(out_size) {
    const double filter_scale = std::max(scale, 1.0);
    const double support = kLobes * filter_scale;
    const int widest = static_cast<int>(std::ceil(support)) * 2 + 1;
    stride_ = (widest + kVectorFloats - 1) / kVectorFloats * kVectorFloats;
    weights_.assign(static_cast<std::size_t>(out_size) * stride_, 0.0f);

    std::vector<double> exact(stride_);
    for (int o = 0; o < out_size; ++o) {
        const double centre = (o + 0.5) * scale + offset;
        int lo = std::max(0, static_cast<int>(std::floor(centre - support + 0.5)));
        int hi = std::min(in_size, static_cast<int>(std::floor(centre + support + 0.5)));
        // A centre past the edge still takes the nearest sample.
        if (hi <= lo) {
            lo = std::clamp(static_cast<int>(std::floor(centre)), 0, in_size - 1);
            hi = lo + 1;
        }
        double sum = 0.0;
        const double first_x = (lo + 0.5 - centre) / filter_scale;
        SineSteps sin_pi_x(std::numbers::pi * first_x, std::numbers::pi / filter_scale);
        SineSteps sin_pi_x_third(std::numbers::pi * first_x / kLobes, std::numbers::pi / filter_scale / kLobes);
        for (int i = lo; i < hi; ++i, sin_pi_x.next(), sin_pi_x_third.next()) {
            const double x = (i + 0.5 - centre) / filter_scale;
            sum += exact[i - lo] = lanczos3(x, sin_pi_x.value(), sin_pi_x_third.value());
        }
        if (sum == 0.0) {
            exact.assign(exact.size(), 0.0);
            exact[0] = sum = 1.0;
        }
        first_[o] = lo;
        count_[o] = hi - lo;
        float* w = weights_.data() + static_cast<std::size_t>(o) * stride_;
        for (int i = 0; i < hi - lo; ++i) w[i] = static_cast<float>(exact[i] / sum);
    }
}

LanczosResampler::LanczosResampler(int in_w, int in_h, int out_w, int out_h, int components)
    : LanczosResampler(in_w, in_h, AxisWeights(in_w, out_w), AxisWeights(in_h, out_h), components,
                       in_w == out_w && in_h == out_h) {}

LanczosResampler::LanczosResampler(int in_w, int in_h, AxisWeights horizontal, AxisWeights vertical)
    : LanczosResampler(in_w, in_h, std::move(horizontal), std::move(vertical), 1, false) {}

LanczosResampler::LanczosResampler(int in_w, int in_h, AxisWeights horizontal, AxisWeights vertical, int components,
                                   bool same_size)
    : same_size_(same_size),
      horizontal_(std::move(horizontal)),
      vertical_(std::move(vertical)),
      components_(components),
      in_w_(in_w),
      in_h_(in_h),
      in_values_(static_cast<std::size_t>(in_w) * components),
      plane_length_(in_w + horizontal_.stride()),
      window_(vertical_.stride()),
      column_(in_values_),
      planes_(static_cast<std::size_t>(plane_length_) * components, 0.0f),
      sums_(horizontal_.out_size()),
      out_row_(static_cast<std::size_t>(horizontal_.out_size()) * components),
      output_(allocate_image(horizontal_.out_size(), vertical_.out_size(), components)) {
    if (same_size_) return;
    // The most source rows one output row reads; its window's rows are the
    // last ones pushed when it is made, since windows only move forward.
    for (int y = 0; y < output_.height; ++y) ring_rows_ = std::max(ring_rows_, vertical_.count(y));
    check_memory_budget(static_cast<std::uint64_t>(ring_rows_) * in_values_ * sizeof(float), MemoryUse::work_area);
    ring_.assign(static_cast<std::size_t>(ring_rows_) * in_values_, 0.0f);
}

void LanczosResampler::push_row(const std::uint8_t* row) {
    if (rows_in_ >= in_h_) return;
    if (same_size_) {
        std::uint8_t* out = output_.row(rows_in_++);
        if (out != row) std::memcpy(out, row, in_values_);
        next_out_ = rows_in_;
        return;
    }
    widen(row, ring_row(rows_in_++), in_values_);
    while (next_out_ < output_.height && vertical_.first(next_out_) + vertical_.count(next_out_) <= rows_in_) {
        finish_row(next_out_++);
    }
}

void LanczosResampler::finish_row(int y) {
    const int count = vertical_.count(y);
    for (int k = 0; k < count; ++k) window_[k] = ring_row(vertical_.first(y) + k);
    sum_rows(window_.data(), vertical_.weights(y), count, in_values_, column_.data());

    const float* sums = column_.data();
    const int n = components_;
    for (int c = 0; c < n; ++c) {
        float* plane = planes_.data() + static_cast<std::size_t>(c) * plane_length_;
        for (int x = 0; x < in_w_; ++x) plane[x] = sums[static_cast<std::size_t>(x) * n + c];
    }
    std::uint8_t* out = output_.row(y);
    const int out_w = output_.width;
    for (int c = 0; c < n; ++c) {
        resample_plane(planes_.data() + static_cast<std::size_t>(c) * plane_length_, horizontal_.firsts(),
                       horizontal_.all_weights(), horizontal_.stride(), out_w, sums_.data());
        for (int x = 0; x < out_w; ++x) out_row_[static_cast<std::size_t>(x) * n + c] = sums_[x];
    }
    narrow(out_row_.data(), out, out_row_.size());
}

}  // namespace orvanta
