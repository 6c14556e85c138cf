#include "imaging/orientation.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvanta {

namespace {

// Pixels of n bytes, step bytes apart, to consecutive places: the sample
// count is fixed at compile time, so each pixel is a few plain moves.
template <int n>
void gather(const std::uint8_t* in, std::ptrdiff_t step, int count, std::uint8_t* out) {
    for (int x = 0; x < count; ++x, in += step, out += n) {
        for (int c = 0; c < n; ++c) out[c] = in[c];
    }
}

#if defined(__SSE2__)
constexpr int kTileSide = 16;

// Turns a tile of 16 stored lines (line j at in + j * line_step) of count
// samples (8 or 16) into count upright rows of 16 samples, written at
// column x: out[k][x + j] = line j's sample k, or its sample count - 1 - k
// where reversed.
void turn_tile(const std::uint8_t* in, std::ptrdiff_t line_step, int count, bool reversed, std::uint8_t* const* out,
               int x) {
    __m128i v[kTileSide];
    for (int j = 0; j < kTileSide; ++j) {
        const auto* line = reinterpret_cast<const __m128i*>(in + j * line_step);
        v[j] = count == kTileSide ? _mm_loadu_si128(line) : _mm_loadl_epi64(line);
    }
    // Four rounds of interleaving line i with line i + 8 transpose 16 by 16.
    for (int round = 0; round < 4; ++round) {
        __m128i t[kTileSide];
        for (int i = 0; i < kTileSide / 2; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + kTileSide / 2]);
            t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + kTileSide / 2]);
        }
        std::copy(t, t + kTileSide, v);
    }
    for (int k = 0; k < count; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[reversed ? count - 1 - k : k] + x), v[k]);
    }
}
#endif

}  // namespace

bool orientation_transposes(int orientation) { return orientation >= 5 && orientation <= 8; }

bool orientation_keeps_image(int orientation) { return orientation < 2 || orientation > 8; }

UprightView::UprightView(const Image& stored, int orientation)
    : stored_(stored),
      orientation_(orientation_keeps_image(orientation) ? 1 : orientation),
      width_(orientation_transposes(orientation_) ? stored.height : stored.width),
      height_(orientation_transposes(orientation_) ? stored.width : stored.height) {}

std::ptrdiff_t UprightView::start_of(int y) const {
    const int n = stored_.components;
    const auto stored_row = static_cast<std::ptrdiff_t>(stored_.row_bytes());
    const auto at = [&](int sx, int sy) { return sy * stored_row + static_cast<std::ptrdiff_t>(sx) * n; };
    switch (orientation_) {
        case 2: return at(width_ - 1, y);                // mirrored
        case 3: return at(width_ - 1, height_ - 1 - y);  // turned 180
        case 4: return at(0, height_ - 1 - y);           // flipped
        case 5: return at(y, 0);                         // transposed
        case 6: return at(y, width_ - 1);                // turned 90 clockwise
        case 7: return at(height_ - 1 - y, width_ - 1);  // transverse
        case 8: return at(height_ - 1 - y, 0);           // turned 90 anticlockwise
        default: return at(0, y);
    }
}

std::ptrdiff_t UprightView::step() const {
    const int n = stored_.components;
    const auto stored_row = static_cast<std::ptrdiff_t>(stored_.row_bytes());
    switch (orientation_) {
        case 2: case 3: return -n;
        case 5: case 8: return stored_row;
        case 6: case 7: return -stored_row;
        default: return n;
    }
}

void UprightView::row(int y, std::uint8_t* out) const {
    const int n = stored_.components;
    const std::uint8_t* in = stored_.pixels.get() + start_of(y);
    const std::ptrdiff_t along = step();
    if (along == n) {
        std::memcpy(out, in, static_cast<std::size_t>(width_) * n);
        return;
    }
    switch (n) {
        case 1: gather<1>(in, along, width_, out); break;
        case 3: gather<3>(in, along, width_, out); break;
        default: gather<4>(in, along, width_, out); break;
    }
}

void UprightView::rows(int first, int count, std::uint8_t* const* out) const {
    // Upright rows side by side are samples side by side in a stored row,
    // one apart, forwards or backwards.
    const std::ptrdiff_t next_row = count > 1 ? start_of(first + 1) - start_of(first) : 0;
    if (stored_.components != 1 || (next_row != 1 && next_row != -1)) {
        for (int k = 0; k < count; ++k) row(first + k, out[k]);
        return;
    }
    const std::uint8_t* in = stored_.pixels.get() + start_of(first);
    const std::ptrdiff_t along = step();
    int x = 0;
#if defined(__SSE2__)
    if (count == 8 || count == 16) {
        // Where the rows run backwards, a tile's samples are read from the
        // last row's, and land in the rows in reverse.
        const std::uint8_t* tile = next_row > 0 ? in : in - (count - 1);
        for (; x + kTileSide <= width_; x += kTileSide) {
            turn_tile(tile + x * along, along, count, next_row < 0, out, x);
        }
    }
#endif
    // What no tile covers, a sample at a time.
    for (; x < width_; ++x) {
        for (int k = 0; k < count; ++k) out[k][x] = in[x * along + k * next_row];
    }
}

}  // namespace orvanta
