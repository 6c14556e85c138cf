#pragma once

#include <memory>

#include "imaging/fixed_point_weights.h"

namespace orvanta {

// Where an axis's output samples lie in its source: output sample o is
// centred at (o + 0.5) * scale + offset source samples.
struct AxisGrid {
    int in_size = 0;
    int out_size = 0;
    double scale = 1.0;
    double offset = 0.0;

    friend bool operator==(const AxisGrid&, const AxisGrid&) = default;
};

// An axis's fixed-point weights for samples up to largest_sample. A helper
// reduces photo after photo, mostly of one camera's size to one output
// size: the weights of the last few grids are kept and shared, so their
// sines are worked out once.
std::shared_ptr<const FixedPointWeights> fixed_point_weights(const AxisGrid& grid, int largest_sample);

}  // namespace orvanta
