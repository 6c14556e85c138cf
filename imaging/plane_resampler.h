#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/fixed_point_weights.h"
#include "imaging/image.h"
#include "imaging/lanczos.h"

namespace orvanta {

// Resamples one 8-bit plane row by row as the decoder delivers it, in 16-bit
// fixed point: source rows are kept as they come in a ring of the last few,
// as many as one output row's window and a row of blocks more, so that the
// decoder can write the next rows straight into it; when an output row's window is
// complete, the window is summed into one row at source width (16 bits),
// which is resampled across and stored. Only those few source rows
// are kept, never the whole source.
class PlaneResampler {
public:
    // With weights exact enough for fixed point (FixedPointWeights::exact_enough).
    PlaneResampler(int in_w, int in_h, const AxisWeights& horizontal, const AxisWeights& vertical);
    // With weights shared with other photos of the same size.
    PlaneResampler(int in_w, int in_h, std::shared_ptr<const FixedPointWeights> horizontal,
                   std::shared_ptr<const FixedPointWeights> vertical);

    // Where the source row `ahead` rows after those pushed may be written
    // (ahead < kPlaneRowsAhead), so that pushing it copies nothing; null
    // past the last row.
    std::uint8_t* row_space(int ahead);
    void push_row(const std::uint8_t* row);
    bool complete() const { return next_out_ == output_.height; }
    // The output rows made so far, in place until taken.
    int rows_out() const { return next_out_; }
    const Image& output() const { return output_; }
    Image take_output() { return std::move(output_); }

private:
    std::uint8_t* ring_row(int r) { return ring_.data() + static_cast<std::size_t>(r % ring_rows_) * ring_stride_; }
    void finish_row(int y);

    std::shared_ptr<const FixedPointWeights> horizontal_weights_;
    std::shared_ptr<const FixedPointWeights> vertical_weights_;
    const FixedPointWeights& horizontal_;
    const FixedPointWeights& vertical_;
    int in_w_;
    int in_h_;
    std::size_t ring_stride_;
    int ring_rows_ = 1;
    std::vector<std::uint8_t> ring_;
    std::vector<const std::uint8_t*> window_;
    std::vector<std::int16_t> column_;  // one output row at source width
    int rows_in_ = 0;
    int next_out_ = 0;
    Image output_;
};

}  // namespace orvanta
