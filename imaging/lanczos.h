#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.h"

namespace orvanta {

// The Lanczos-3 weights of one axis, computed once per image: for output
// pixel o, the source pixels first(o) .. first(o) + count(o) - 1 and their
// weights, which sum to 1. The centre of output pixel o lies at
// (o + 0.5) * in / out in source coordinates; the support is 3 source pixels
// each side when enlarging and widens with the scale when shrinking.
class AxisWeights {
public:
    AxisWeights(int in_size, int out_size);

    int first(int o) const { return first_[o]; }
    int count(int o) const { return count_[o]; }
    const float* weights(int o) const { return weights_.data() + static_cast<std::size_t>(o) * stride_; }
    int max_count() const { return stride_; }

private:
    std::vector<int> first_;
    std::vector<int> count_;
    std::vector<float> weights_;  // stride_ per output pixel
    int stride_ = 0;
};

// Resamples an image row by row as the decoder delivers it: each source row
// is resampled horizontally at once, and only the rows the vertical pass
// still needs are kept. The output is complete after the last source row.
class LanczosResampler {
public:
    LanczosResampler(int in_w, int in_h, int out_w, int out_h, int components);

    void push_row(const std::uint8_t* row);
    // Whether every output row has been produced.
    bool complete() const { return next_out_ == output_.height; }
    Image take_output() { return std::move(output_); }

private:
    void resample_horizontally(const std::uint8_t* in, float* out) const;
    void emit_ready_rows();

    AxisWeights horizontal_;
    AxisWeights vertical_;
    int components_;
    int in_h_;
    std::size_t out_row_values_;
    std::vector<float> ring_;  // the last max_count() horizontally resampled rows
    std::vector<float> accumulator_;
    int rows_in_ = 0;
    int next_out_ = 0;
    Image output_;
};

}  // namespace orvanta
