#include "imaging/plane_resampler.h"

#include <algorithm>
#include <cstring>

#include "imaging/decoder.h"
#include "imaging/fixed_point_passes.h"

namespace orvanta {

PlaneResampler::PlaneResampler(int in_w, int in_h, const AxisWeights& horizontal, const AxisWeights& vertical)
    : PlaneResampler(in_w, in_h, std::make_shared<const FixedPointWeights>(horizontal, kLargestBetweenPasses),
                     std::make_shared<const FixedPointWeights>(vertical, 255)) {}

PlaneResampler::PlaneResampler(int in_w, int in_h, std::shared_ptr<const FixedPointWeights> horizontal,
                               std::shared_ptr<const FixedPointWeights> vertical)
    : horizontal_weights_(std::move(horizontal)),
      vertical_weights_(std::move(vertical)),
      horizontal_(*horizontal_weights_),
      vertical_(*vertical_weights_),
      in_w_(in_w),
      in_h_(in_h),
      ring_stride_((static_cast<std::size_t>(in_w) + kPassOverread + 63) / 64 * 64),
      window_(vertical_.stride() + 1),
      column_(ring_stride_ + horizontal_.stride(), 0),
      output_(allocate_image(horizontal_.out_size(), vertical_.out_size(), 1)) {
    // The most source rows one output row reads; its window's rows are the
    // last ones pushed when it is made, since windows only move forward. The
    // rows written ahead of those fall on rows no window reads any more.
    ring_rows_ = std::max(1, vertical_.widest()) + kPlaneRowsAhead;
    check_memory_budget(static_cast<std::uint64_t>(ring_rows_) * ring_stride_, MemoryUse::work_area);
    ring_.assign(static_cast<std::size_t>(ring_rows_) * ring_stride_, 0);
}

std::uint8_t* PlaneResampler::row_space(int ahead) {
    return rows_in_ + ahead < in_h_ ? ring_row(rows_in_ + ahead) : nullptr;
}

void PlaneResampler::push_row(const std::uint8_t* row) {
    if (rows_in_ >= in_h_) return;
    std::uint8_t* place = ring_row(rows_in_++);
    if (row != place) std::memcpy(place, row, static_cast<std::size_t>(in_w_));
    while (next_out_ < output_.height && vertical_.first(next_out_) + vertical_.count(next_out_) <= rows_in_) {
        finish_row(next_out_++);
    }
}

void PlaneResampler::finish_row(int y) {
    const int count = vertical_.count(y);
    for (int k = 0; k < count; ++k) window_[k] = ring_row(vertical_.first(y) + k);
    // The odd tap's partner has a zero weight; any row will do.
    window_[count] = window_[count - 1];
    sum_rows_fixed(window_.data(), vertical_.weights(y), count, vertical_.precision(), static_cast<std::size_t>(in_w_),
                   column_.data());
    resample_row_fixed(column_.data(), horizontal_, output_.row(y));
}

}  // namespace orvanta
