#pragma once

#include <cstdint>
#include <vector>

#include "imaging/lanczos.h"

namespace orvanta {

// An axis's Lanczos-3 weights in signed 16-bit fixed point with `precision`
// fraction bits, for the passes over 8-bit and 16-bit samples. The precision
// is the most at which the weights really summed fit: every weight within
// 16 bits, and a window's sum of samples up to largest_sample in size, with
// the passes' rounding term, within 32. Each output sample's weights add up
// to exactly 1 << precision (the rounding error goes to its largest weight),
// so a flat area stays exactly flat. Each sample's weights take stride()
// entries, zero past count(o) and at least one zero past an odd count, so
// passes can read whole vectors and pairs of taps.
//
// A very strong reduction sums thousands of tiny weights: fitting them into
// 32 bits leaves too few bits for each, and rounding them would cost the
// output its colour. exact_enough() tells whether the weights stay within a
// level of the 8-bit output of the exact ones; where they do not, the axis
// is no case for fixed point.
class FixedPointWeights {
public:
    // A multiple of every vector width the passes are built for, in weights.
    static constexpr int kStrideMultiple = 16;
    // The passes shift the sums by precision - 6 at least, and round.
    static constexpr int kLeastPrecision = 7;
    static constexpr int kMostPrecision = 24;

    FixedPointWeights(const AxisWeights& weights, int largest_sample);

    bool exact_enough() const { return exact_enough_; }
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
    // Pairs of taps an output's window takes, the widest's odd tap paired
    // with a zero.
    int tap_pairs() const { return (widest_ + 1) / 2; }

    // The same weights for passes that make up to kBlockLanes outputs at
    // once, taking their samples from kBlockSpan samples that start at the
    // block's first output's window (rounded down to even): blocks of
    // block_outputs() outputs, 0 where even 8 outputs' windows spread
    // further. Each block holds, tap pair after tap pair, kBlockLanes lanes
    // of two weights, zero past the block's outputs.
    static constexpr int kBlockLanes = 16;
    static constexpr int kBlockSpan = 64;
    int block_outputs() const { return block_outputs_; }
    const std::int32_t* block_weights() const { return block_weights_.data(); }

private:
    // Quantises every output's weights at the precision; whether they fit.
    bool quantise(const AxisWeights& axis, int precision, int largest_sample);
    void lay_out_blocks();

    std::vector<std::int32_t> first_;
    std::vector<int> count_;
    std::vector<std::int16_t> weights_;
    std::vector<std::int32_t> block_weights_;
    int block_outputs_ = 0;
    int stride_ = 0;
    int widest_ = 0;
    int precision_ = 0;
    bool exact_enough_ = false;
};

}  // namespace orvanta
