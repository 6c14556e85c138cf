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
// Each pixel's weights take stride() floats, zero past count(o), so inner
// loops can run a fixed, vector-friendly length.
class AxisWeights {
public:
    AxisWeights(int in_size, int out_size);
    // Weights for a grid that does not span the source exactly: the centre
    // of output pixel o lies at (o + 0.5) * scale + offset in source
    // coordinates (a chroma plane's samples sit where the plane's
    // subsampling puts them, which need not be in_size / out_size apart).
    AxisWeights(int in_size, int out_size, double scale, double offset);

    int out_size() const { return static_cast<int>(first_.size()); }
    int first(int o) const { return first_[o]; }
    int count(int o) const { return count_[o]; }
    const float* weights(int o) const { return weights_.data() + static_cast<std::size_t>(o) * stride_; }
    int stride() const { return stride_; }
    const int* firsts() const { return first_.data(); }
    const float* all_weights() const { return weights_.data(); }

private:
    std::vector<int> first_;
    std::vector<int> count_;
    std::vector<float> weights_;
    int stride_ = 0;
};

// Resamples an image row by row as the decoder delivers it. Source rows are
// widened to floats once into a ring that holds the last few, as many as
// one output row's window; when an output row's window is complete, its row
// is summed from the ring in one pass, resampled horizontally and stored.
// Only those few source rows are kept, never the whole source.
// Kept at its size, an image is its own pixels: at a scale of 1 the filter's
// taps fall on whole pixels, where Lanczos-3 is 1 at the centre and 0 at
// the rest, so the rows are taken as they come.
class LanczosResampler {
public:
    LanczosResampler(int in_w, int in_h, int out_w, int out_h, int components);
    // One plane, resampled with the given weights of each axis.
    LanczosResampler(int in_w, int in_h, AxisWeights horizontal, AxisWeights vertical);

    // Where the next row may be written in place, for an image kept at its
    // size, or null; the row still arrives through push_row().
    std::uint8_t* row_space() { return same_size_ && rows_in_ < in_h_ ? output_.row(rows_in_) : nullptr; }
    void push_row(const std::uint8_t* row);
    // Whether every output row has been produced.
    bool complete() const { return next_out_ == output_.height; }
    // The output rows made so far, in place until taken.
    int rows_out() const { return next_out_; }
    const Image& output() const { return output_; }
    Image take_output() { return std::move(output_); }

private:
    LanczosResampler(int in_w, int in_h, AxisWeights horizontal, AxisWeights vertical, int components,
                     bool same_size);
    float* ring_row(int r) { return ring_.data() + static_cast<std::size_t>(r % ring_rows_) * in_values_; }
    void finish_row(int y);

    bool same_size_;
    AxisWeights horizontal_;
    AxisWeights vertical_;
    int components_;
    int in_w_;
    int in_h_;
    std::size_t in_values_;  // in_w * components
    int plane_length_;       // in_w plus room for a full stride of reads
    std::vector<float> ring_;  // the last ring_rows_ source rows, widened
    int ring_rows_ = 1;
    std::vector<const float*> window_;  // the ring rows of one output row's window
    std::vector<float> column_;         // one output row at source width
    std::vector<float> planes_;  // one output row under way, one plane per component
    std::vector<float> sums_;
    std::vector<float> out_row_;
    int rows_in_ = 0;
    int next_out_ = 0;
    Image output_;
};

}  // namespace orvanta
