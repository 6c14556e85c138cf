/*
 * Turns an axis's floating-point weights into 16-bit integers with as many fraction bits as the
 * sums can bear. The constructor copies the windows, retries quantise at one bit less until every
 * output fits, then measures the rounding error against the exact weights. Only after that does
 * lay_out_blocks rearrange the finished weights for the pass that makes several outputs at once.
 */
#include "imaging/fixed_point_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace orvanta {

namespace {

// How far the rounded weights of one output may lie from the exact ones,
// summed: a level of the 8-bit output at full scale.
constexpr double kMostRoundingError = 1.0 / 255.0;

}  // namespace

FixedPointWeights::FixedPointWeights(const AxisWeights& axis, int largest_sample)
    : first_(axis.out_size()), count_(axis.out_size()) {
    for (int o = 0; o < axis.out_size(); ++o) {
        first_[o] = axis.first(o);
        count_[o] = axis.count(o);
        widest_ = std::max(widest_, axis.count(o));
    }
    // One more than the widest, so a pair never runs past an odd count.
    stride_ = (widest_ + 1 + kStrideMultiple - 1) / kStrideMultiple * kStrideMultiple;
    weights_.resize(static_cast<std::size_t>(axis.out_size()) * stride_);
    precision_ = kMostPrecision;
    // Each attempt rewrites all the weights. A lone weight of 1.0 settles at 14 bits at most,
    // since 1 << 15 is past 32767.
    while (!quantise(axis, precision_, largest_sample)) {
        // Giving up here leaves exact_enough_ false and block_outputs_ 0.
        if (--precision_ < kLeastPrecision) return;
    }
    const double one = std::ldexp(1.0, precision_);
    double worst = 0.0;
    for (int o = 0; o < out_size(); ++o) {
        double error = 0.0;
        for (int k = 0; k < count(o); ++k) error += std::abs(weights(o)[k] / one - axis.weights(o)[k]);
        worst = std::max(worst, error);
    }
    exact_enough_ = worst <= kMostRoundingError;
    lay_out_blocks();
}

void FixedPointWeights::lay_out_blocks() {
    const int reach = 2 * tap_pairs();
    const auto fits = [&](int outputs) {
        for (int o = 0; o < out_size(); o += outputs) {
            const int last = std::min(o + outputs, out_size()) - 1;
            // Only the last window's end is tested, which covers the block as long as first_ never
            // decreases. With 7 taps reach is 8, so a block whose first window starts at 11 counts
            // from 10 and its last may start at 66 at most.
            if (first_[last] + reach - (first_[o] & ~1) > kBlockSpan) return false;
        }
        return true;
    };
    block_outputs_ = kBlockLanes;
    while (block_outputs_ >= 8 && !fits(block_outputs_)) --block_outputs_;
    if (block_outputs_ < 8) {
        block_outputs_ = 0;
        return;
    }
    const int blocks = (out_size() + block_outputs_ - 1) / block_outputs_;
    block_weights_.assign(static_cast<std::size_t>(blocks) * tap_pairs() * kBlockLanes, 0);
    for (int o = 0; o < out_size(); ++o) {
        const int lane = o % block_outputs_;
        std::int32_t* block = block_weights_.data() + static_cast<std::size_t>(o / block_outputs_) * tap_pairs() * kBlockLanes;
        for (int pair = 0; pair < tap_pairs(); ++pair) {
            const std::int16_t* w = weights(o) + 2 * pair;
            // The first weight takes the low half. Going through uint16_t keeps a negative one's
            // sign bits out of the second: -1 and 2 give 0x0002FFFF.
            block[pair * kBlockLanes + lane] =
                static_cast<std::int32_t>(static_cast<std::uint16_t>(w[0]) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[1])) << 16);
        }
    }
}

bool FixedPointWeights::quantise(const AxisWeights& axis, int precision, int largest_sample) {
    std::fill(weights_.begin(), weights_.end(), std::int16_t{0});
    const double one = std::ldexp(1.0, precision);
    // The passes' rounding terms stay below 1 << (precision + 6).
    const double room = std::numeric_limits<std::int32_t>::max() - std::ldexp(1.0, precision + 6);
    for (int o = 0; o < axis.out_size(); ++o) {
        std::int16_t* w = weights_.data() + static_cast<std::size_t>(o) * stride_;
        std::int64_t sum = 0;
        int largest = 0;
        for (int k = 0; k < axis.count(o); ++k) {
            const long rounded = std::lround(axis.weights(o)[k] * one);
            if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max()) {
                return false;
            }
            w[k] = static_cast<std::int16_t>(rounded);
            sum += w[k];
            if (std::abs(w[k]) > std::abs(w[largest])) largest = k;
        }
        // At precision 7, three weights of 1/3 round to 43 each and add up to 129, so the first
        // becomes 42 and the sum 128.
        const std::int64_t corrected = w[largest] + (static_cast<std::int64_t>(one) - sum);
        if (corrected < std::numeric_limits<std::int16_t>::min() || corrected > std::numeric_limits<std::int16_t>::max()) {
            return false;
        }
        w[largest] = static_cast<std::int16_t>(corrected);
        // Absolute values bound every partial sum too, whatever the samples' signs and the order
        // of adding.
        double magnitude = 0.0;
        for (int k = 0; k < axis.count(o); ++k) magnitude += std::abs(w[k]);
        if (largest_sample * magnitude > room) return false;
    }
    return true;
}

}  // namespace orvanta
