#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/fixed_point_weights.h"

namespace orvanta {

// The two passes of the 8-bit resampler, built for AVX-512 (not on
// Windows), AVX2, SSE4.1 and plain x86-64 (or the host's own vectors
// elsewhere), the best one the processor runs picked at first use. Weights
// are FixedPointWeights'; each pass sums pairs of taps times 16-bit weights
// into 32 bits and rounds once.
//
// Between the passes a sample keeps kBetweenPassesBits bits below the 8-bit
// level and what a filter's lobes overshoot past 0..255 (at most a third of
// the range either way, well inside 16 bits): only the second pass clamps,
// so a sharp edge comes out as a single-pass sum would make it.
inline constexpr int kBetweenPassesBits = 6;
// The largest a sample between the passes can be, saturated.
inline constexpr int kLargestBetweenPasses = 32767;

// Both read whole vectors: rows must be readable for kPassOverread bytes
// past their last sample and `in` for stride + kPassOverread samples, and
// the vertical pass's `out` writable for kPassOverread samples past its last.
inline constexpr std::size_t kPassOverread = 64;

// out[x] = the weighted sum of rows[k][x] for x < n, with kBetweenPassesBits
// fraction bits. rows has count entries, plus one more (any readable row)
// when count is odd; weights has a zero after an odd count.
void sum_rows_fixed(const std::uint8_t* const* rows, const std::int16_t* weights, int count, int precision,
                    std::size_t n, std::int16_t* out);

// out[o] = the weighted sum of in[weights.first(o) + k] over the output's
// taps, for every output of the axis, back to 8 bits and clamped to 0..255.
void resample_row_fixed(const std::int16_t* in, const FixedPointWeights& weights, std::uint8_t* out);

// The name of the version in use: "AVX2", "SSE4", "EMU128"...
const char* fixed_point_target();

// The versions built that this processor runs, by Highway's bit of each
// (HWY_AVX2...), the best first: the one in use unless another is asked for.
std::vector<std::int64_t> runnable_fixed_point_versions();
// Uses that version from now on, where this processor runs it, and the
// best otherwise (0): for comparing them.
void use_fixed_point_version(std::int64_t target);

}  // namespace orvanta
