#pragma once

#include <cstdint>
#include <vector>

#include "imaging/lanczos.h"

namespace orvanta {

// An axis's Lanczos-3 weights in signed 16-bit fixed point with `precision`
// fraction bits, for the passes over 8-bit and 16-bit samples. The precision
// is the most that keeps every weight within 16 bits and a window's sum of
// samples up to largest_sample in size within 32, whatever the samples;
// each output sample's weights add up to exactly
// 1 << precision (the rounding error goes to its largest weight), so a flat
// area stays exactly flat. Each sample's weights take stride() entries,
// zero past count(o) and at least one zero past an odd count, so passes can
// read whole vectors and pairs of taps.
class FixedPointWeights {
public:
    // A multiple of every vector width the passes are built for, in weights.
    static constexpr int kStrideMultiple = 16;

    FixedPointWeights(const AxisWeights& weights, int largest_sample);

    int out_size() const { return static_cast<int>(first_.size()); }
    int first(int o) const { return first_[o]; }
    int count(int o) const { return count_[o]; }
    const std::int16_t* weights(int o) const { return weights_.data() + static_cast<std::size_t>(o) * stride_; }
    int stride() const { return stride_; }
    // The most weights any output sample has.
    int widest() const { return widest_; }
    int precision() const { return precision_; }
    const std::int32_t* firsts() const { return first_.data(); }
    const std::int16_t* all_weights() const { return weights_.data(); }

private:
    std::vector<std::int32_t> first_;
    std::vector<int> count_;
    std::vector<std::int16_t> weights_;
    int stride_ = 0;
    int widest_ = 0;
    int precision_ = 0;
};

}  // namespace orvanta
