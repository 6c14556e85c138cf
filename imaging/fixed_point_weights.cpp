#include "imaging/fixed_point_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvanta {

namespace {

// The bits a weight of 1 gets: as many as leave room for the largest weight
// (plus what its correction adds) in an int16, and for the largest sample
// times the sum of a window's absolute weights, plus the rounding term, in
// an int32.
int choose_precision(const AxisWeights& axis, int largest_sample) {
    double largest = 0.0;
    double widest_sum = 0.0;
    for (int o = 0; o < axis.out_size(); ++o) {
        double sum = 0.0;
        for (int k = 0; k < axis.count(o); ++k) {
            const double w = std::abs(static_cast<double>(axis.weights(o)[k]));
            largest = std::max(largest, w);
            sum += w;
        }
        widest_sum = std::max(widest_sum, sum);
    }
    const int widest = axis.stride();
    int precision = 1;
    while (precision < 24) {
        const double one = std::ldexp(1.0, precision + 1);
        if (largest * one + widest > 32767.0 || largest_sample * (widest_sum * one + widest) + one > 2147483647.0) break;
        ++precision;
    }
    return precision;
}

}  // namespace

FixedPointWeights::FixedPointWeights(const AxisWeights& axis, int largest_sample)
    : first_(axis.out_size()), count_(axis.out_size()), precision_(choose_precision(axis, largest_sample)) {
    for (int o = 0; o < axis.out_size(); ++o) widest_ = std::max(widest_, axis.count(o));
    // One more than the widest, so a pair never runs past an odd count.
    stride_ = (widest_ + 1 + kStrideMultiple - 1) / kStrideMultiple * kStrideMultiple;
    weights_.assign(static_cast<std::size_t>(axis.out_size()) * stride_, 0);
    const double one = std::ldexp(1.0, precision_);
    for (int o = 0; o < axis.out_size(); ++o) {
        first_[o] = axis.first(o);
        count_[o] = axis.count(o);
        std::int16_t* w = weights_.data() + static_cast<std::size_t>(o) * stride_;
        std::int32_t sum = 0;
        int largest = 0;
        for (int k = 0; k < axis.count(o); ++k) {
            w[k] = static_cast<std::int16_t>(std::lround(axis.weights(o)[k] * one));
            sum += w[k];
            if (std::abs(w[k]) > std::abs(w[largest])) largest = k;
        }
        w[largest] = static_cast<std::int16_t>(w[largest] + (static_cast<std::int32_t>(one) - sum));
    }
}

}  // namespace orvanta
