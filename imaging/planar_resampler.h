#pragma once

#include <variant>
#include <vector>

#include "imaging/decoder.h"
#include "imaging/image.h"
#include "imaging/lanczos.h"
#include "imaging/plane_resampler.h"

namespace orvanta {

// Resamples the planes of a YCbCr or grey JPEG, each from its own size
// straight to its size in the output: Y to out_w x out_h, Cb and Cr to half
// that on both axes (rounded up), as the encoder writes them at quality 90.
// Each chroma sample is placed where the sampling of both sides puts it, so
// the filter's centres follow the grids of source and output alike; no
// plane is upsampled and nothing is converted to RGB. The output is in
// stored orientation; on an axis the orientation reverses, the output's
// chroma grid starts at the far end, so that it lines up once turned.
// Planes are resampled in 16-bit fixed point, but for a plane whose
// reduction is too strong for it (see FixedPointWeights::exact_enough); in
// floating point, the reference the fixed point is measured against, on
// request.
class PlanarResampler {
public:
    enum class Arithmetic { fixed_point, floating_point };

    PlanarResampler(int width, int height, const PlaneLayout& layout, int out_w, int out_h, int orientation,
                    Arithmetic arithmetic = Arithmetic::fixed_point);

    // Where the plane's row `ahead` rows on may be decoded, or null (see
    // RowSink::plane_row_space).
    std::uint8_t* row_space(int plane, int ahead);
    void push_row(int plane, const std::uint8_t* samples);
    bool complete() const;
    // Each plane's output rows made so far, and the planes they are made in
    // (in place until taken).
    void rows_out(int* rows) const;
    std::vector<const Image*> outputs() const;
    // Y (and Cb, Cr), one component each.
    std::vector<Image> take_planes();

private:
    std::vector<std::variant<PlaneResampler, LanczosResampler>> planes_;
};

}  // namespace orvanta
