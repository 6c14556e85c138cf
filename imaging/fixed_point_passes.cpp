// Compiled once per vector target by Highway, which includes this file
// again for each; the processor's best is picked at first use.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/fixed_point_passes.cpp"
#include <hwy/foreach_target.h>

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "imaging/fixed_point_passes.h"

HWY_BEFORE_NAMESPACE();
namespace orvanta {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

HWY_INLINE std::uint8_t clamp_to_byte(std::int32_t value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

HWY_INLINE std::int16_t saturate_to_int16(std::int32_t value) {
    return static_cast<std::int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

#if HWY_TARGET != HWY_SCALAR
using D16 = hn::ScalableTag<std::int16_t>;
using D32 = hn::Repartition<std::int32_t, D16>;
using D8 = hn::Rebind<std::uint8_t, D16>;

// The sums of the lanes of a, b, c and d, in that order, as one 128-bit vector.
template <class D, class V>
HWY_INLINE hn::Vec<hn::Full128<std::int32_t>> sum_four(D d, V a, V b, V c, V e) {
    const hn::Repartition<std::int64_t, D> d64;
    // Per 128-bit block: [a0+a2, b0+b2, a1+a3, b1+b3], and the same of c, e.
    const auto ab = hn::BitCast(d64, hn::Add(hn::InterleaveLower(d, a, b), hn::InterleaveUpper(d, a, b)));
    const auto ce = hn::BitCast(d64, hn::Add(hn::InterleaveLower(d, c, e), hn::InterleaveUpper(d, c, e)));
    // Per block: [a, b, c, e].
    const auto sums = hn::Add(hn::BitCast(d, hn::InterleaveLower(d64, ab, ce)), hn::BitCast(d, hn::InterleaveUpper(d64, ab, ce)));
    if constexpr (hn::MaxLanes(D()) == 8) {
        return hn::Add(hn::LowerHalf(sums), hn::UpperHalf(hn::Full128<std::int32_t>(), sums));
    } else {
        return sums;
    }
}

// The lanes of v added into one 128-bit vector of four.
template <class D>
HWY_INLINE hn::Vec<hn::Full128<std::int32_t>> fold_to_four(D d, hn::Vec<D> v) {
    if constexpr (hn::MaxLanes(d) <= 4) {
        return v;
    } else {
        const hn::Half<D> half;
        return fold_to_four(half, hn::Add(hn::LowerHalf(half, v), hn::UpperHalf(half, v)));
    }
}

#endif

#if HWY_TARGET == HWY_SCALAR
// Plain x86-64 (Highway's one-lane target lacks the pairing operations):
// the same sums, one sample at a time.
void SumRowsFixed(const std::uint8_t* const* rows, const std::int16_t* weights, int count, int precision,
                  std::size_t n, std::int16_t* out) {
    const int shift = precision - kBetweenPassesBits;
    const std::int32_t rounding = std::int32_t{1} << (shift - 1);
    for (std::size_t x = 0; x < n; ++x) {
        std::int32_t sum = rounding;
        for (int k = 0; k < count; ++k) sum += rows[k][x] * weights[k];
        out[x] = saturate_to_int16(sum >> shift);
    }
}

void ResampleRowFixed(const std::int16_t* in, const FixedPointWeights& weights, std::uint8_t* out) {
    const int shift = weights.precision() + kBetweenPassesBits;
    const std::int32_t rounding = std::int32_t{1} << (shift - 1);
    for (int o = 0; o < weights.out_size(); ++o) {
        const std::int16_t* p = in + weights.first(o);
        const std::int16_t* w = weights.weights(o);
        std::int32_t sum = rounding;
        for (int k = 0; k < weights.widest(); ++k) sum += p[k] * w[k];
        out[o] = clamp_to_byte(sum >> shift);
    }
}
#else
// A tap pair's two weights, as they lie in memory, read as one 32-bit lane:
// the first pairs with the even 16-bit lane, the second with the odd one.
HWY_INLINE hn::Vec<D16> weight_pair(const std::int16_t* pair) {
    std::int32_t bits;
    std::memcpy(&bits, pair, sizeof bits);
    return hn::BitCast(D16(), hn::Set(D32(), bits));
}

// One tap pair's products added into the sums of `lanes` samples: the two
// rows' samples side by side, so that each product pairs with its weight.
template <class V, class W>
HWY_INLINE void add_pair(const std::uint8_t* a, const std::uint8_t* b, W w, V& lower, V& lower_odd, V& upper,
                         V& upper_odd) {
    const D16 d16;
    const D32 d32;
    const D8 d8;
#if HWY_TARGET == HWY_AVX3
    // Some processors split a 512-bit shuffle in two: the bytes are paired
    // at 256 bits and then widened, two shuffles of 512 bits where the
    // widening first takes four. The sums come out a quarter block out of
    // place, mended once a vector (in_order).
    const hn::RebindToUnsigned<D16> du16;
    const auto first = hn::LoadU(d8, a);
    const auto second = hn::LoadU(d8, b);
    const auto pairs_lower = hn::BitCast(d16, hn::PromoteTo(du16, hn::InterleaveLower(d8, first, second)));
    const auto pairs_upper = hn::BitCast(d16, hn::PromoteTo(du16, hn::InterleaveUpper(d8, first, second)));
#else
    const auto first = hn::PromoteTo(d16, hn::LoadU(d8, a));
    const auto second = hn::PromoteTo(d16, hn::LoadU(d8, b));
    const auto pairs_lower = hn::InterleaveLower(d16, first, second);
    const auto pairs_upper = hn::InterleaveUpper(d16, first, second);
#endif
    lower = hn::ReorderWidenMulAccumulate(d32, pairs_lower, w, lower, lower_odd);
    upper = hn::ReorderWidenMulAccumulate(d32, pairs_upper, w, upper, upper_odd);
}

// The packed sums of add_pair in the samples' order.
HWY_INLINE hn::Vec<D16> in_order(hn::Vec<D16> packed) {
#if HWY_TARGET == HWY_AVX3
    // Each 128-bit block holds four sums of the lower half and four of the
    // upper: 0-3 8-11 | 4-7 12-15 | 16-19 24-27 | 20-23 28-31.
    const hn::Repartition<std::int64_t, D16> d64;
    alignas(64) static constexpr std::int64_t kOrder[8] = {0, 2, 1, 3, 4, 6, 5, 7};
    return hn::BitCast(D16(), hn::TableLookupLanes(hn::BitCast(d64, packed), hn::SetTableIndices(d64, kOrder)));
#else
    return packed;
#endif
}

void SumRowsFixed(const std::uint8_t* const* rows, const std::int16_t* weights, int count, int precision,
                  std::size_t n, std::int16_t* out) {
    const D16 d16;
    const D32 d32;
    const std::size_t lanes = hn::Lanes(d16);
    const int shift = precision - kBetweenPassesBits;
    const auto rounding = hn::Set(d32, std::int32_t{1} << (shift - 1));
    const auto finish = [&](hn::Vec<D32> lower, hn::Vec<D32> lower_odd, hn::Vec<D32> upper, hn::Vec<D32> upper_odd,
                            std::int16_t* to) {
        lower = hn::ShiftRightSame(hn::Add(hn::RearrangeToOddPlusEven(lower, lower_odd), rounding), shift);
        upper = hn::ShiftRightSame(hn::Add(hn::RearrangeToOddPlusEven(upper, upper_odd), rounding), shift);
        // Packing (saturated) undoes the interleaving's order, block by block.
        hn::StoreU(in_order(hn::ReorderDemote2To(d16, lower, upper)), d16, to);
    };
    // Two vectors of samples a step, so that each pair's rows and weights
    // are fetched once for both.
    for (std::size_t x = 0; x < n; x += 2 * lanes) {
        auto lower = hn::Zero(d32), lower_odd = hn::Zero(d32), upper = hn::Zero(d32), upper_odd = hn::Zero(d32);
        auto lower2 = lower, lower2_odd = lower, upper2 = lower, upper2_odd = lower;
        for (int k = 0; k < count; k += 2) {
            const auto w = weight_pair(weights + k);
            add_pair(rows[k] + x, rows[k + 1] + x, w, lower, lower_odd, upper, upper_odd);
            add_pair(rows[k] + x + lanes, rows[k + 1] + x + lanes, w, lower2, lower2_odd, upper2, upper2_odd);
        }
        finish(lower, lower_odd, upper, upper_odd, out + x);
        finish(lower2, lower2_odd, upper2, upper2_odd, out + x + lanes);
    }
}

// At most 256-bit vectors: at 512 the common windows of 17 taps would be
// padded to 32. What a window has past its whole vectors takes one step of
// 128 bits where it fits in one, instead of a whole vector.
using DWindow = hn::CappedTag<std::int16_t, 16>;
using DNarrow = hn::CappedTag<std::int16_t, 8>;

// Any number of whole vectors a window, counted as the row goes.
constexpr int kAnySteps = -1;

// One row's windows of `steps` whole vectors each and, where Tail, a narrow
// step past them. A window's size known here lets its steps be laid out in
// line, four windows side by side.
template <int Steps, bool Tail>
HWY_NOINLINE void resample_windows(const std::int16_t* in, const std::int32_t* firsts, const std::int16_t* weights,
                                   int stride, int steps, int shift, int out_w, std::uint8_t* out) {
    const DWindow dw;
    const hn::Repartition<std::int32_t, DWindow> dw32;
    const DNarrow dn;
    const hn::Repartition<std::int32_t, DNarrow> dn32;
    const int lanes = static_cast<int>(hn::Lanes(dw));
    const int whole = (Steps == kAnySteps ? steps : Steps) * lanes;
    const auto window = [&](int o) {
        const std::int16_t* p = in + firsts[o];
        const std::int16_t* w = weights + static_cast<std::size_t>(o) * stride;
        auto sum = hn::Zero(dw32), sum_odd = hn::Zero(dw32);
        for (int k = 0; k < whole; k += lanes) {
            sum = hn::ReorderWidenMulAccumulate(dw32, hn::LoadU(dw, p + k), hn::LoadU(dw, w + k), sum, sum_odd);
        }
        auto total = fold_to_four(dw32, hn::RearrangeToOddPlusEven(sum, sum_odd));
        if constexpr (Tail) {
            auto rest_odd = hn::Zero(dn32);
            const auto rest =
                hn::ReorderWidenMulAccumulate(dn32, hn::LoadU(dn, p + whole), hn::LoadU(dn, w + whole), hn::Zero(dn32), rest_odd);
            total = hn::Add(total, fold_to_four(dn32, hn::RearrangeToOddPlusEven(rest, rest_odd)));
        }
        return total;
    };
    // Four outputs at a time: their sums' lanes are added up together.
    const hn::Full128<std::int32_t> d4;
    const hn::Rebind<std::uint8_t, decltype(d4)> d4_bytes;
    const std::int32_t rounding = std::int32_t{1} << (shift - 1);
    const auto rounding4 = hn::Set(d4, rounding);
    int o = 0;
    for (; o + 4 <= out_w; o += 4) {
        const auto totals = sum_four(d4, window(o), window(o + 1), window(o + 2), window(o + 3));
        hn::StoreU(hn::DemoteTo(d4_bytes, hn::ShiftRightSame(hn::Add(totals, rounding4), shift)), d4_bytes, out + o);
    }
    for (; o < out_w; ++o) {
        const std::int32_t total = hn::GetLane(hn::SumOfLanes(d4, window(o)));
        out[o] = clamp_to_byte((total + rounding) >> shift);
    }
}

#if HWY_TARGET == HWY_AVX3
// Up to 16 outputs at once, each 32-bit lane one output: its samples, pair
// of taps after pair, picked out of the 64 that the block's windows lie in
// (two vectors, AVX-512's two-table word permute), times the block's
// weights laid out lane by lane.
void resample_blocks(const std::int16_t* in, const FixedPointWeights& weights, int shift, std::uint8_t* out) {
    const hn::Full512<std::int32_t> d32;
    const hn::Full512<std::int16_t> d16;
    const hn::Rebind<std::uint8_t, decltype(d32)> d8;
    const int outputs = weights.block_outputs();
    const int pairs = weights.tap_pairs();
    const int out_w = weights.out_size();
    const auto rounding = hn::Set(d32, std::int32_t{1} << (shift - 1));
    // Both samples of a pair, one word up: the next pair of taps.
    const auto next_pair = hn::Set(d32, 0x00020002);
    const std::int32_t* w = weights.block_weights();
    for (int o = 0; o < out_w; o += outputs, w += static_cast<std::size_t>(pairs) * FixedPointWeights::kBlockLanes) {
        const int start = weights.first(o) & ~1;
        const __m512i low = hn::LoadU(d16, in + start).raw;
        const __m512i high = hn::LoadU(d16, in + start + 32).raw;
        const std::size_t count = static_cast<std::size_t>(std::min(outputs, out_w - o));
        const auto lanes = hn::FirstN(d32, count);
        const auto offset = hn::Sub(hn::MaskedLoad(lanes, d32, weights.firsts() + o), hn::Set(d32, start));
        // Each lane's two words: the offsets of its first pair's samples.
        auto index = hn::Or(offset, hn::ShiftLeft<16>(hn::Add(offset, hn::Set(d32, 1))));
        auto sum = hn::Zero(d32), sum_odd = hn::Zero(d32);
        for (int pair = 0; pair < pairs; ++pair) {
            const hn::Vec512<std::int16_t> samples{_mm512_permutex2var_epi16(low, index.raw, high)};
            const auto pair_weights = hn::BitCast(d16, hn::LoadU(d32, w + pair * FixedPointWeights::kBlockLanes));
            sum = hn::ReorderWidenMulAccumulate(d32, samples, pair_weights, sum, sum_odd);
            index = hn::Add(index, next_pair);
        }
        sum = hn::ShiftRightSame(hn::Add(hn::RearrangeToOddPlusEven(sum, sum_odd), rounding), shift);
        hn::BlendedStore(hn::DemoteTo(d8, sum), hn::FirstN(d8, count), d8, out + o);
    }
}
#endif

void ResampleRowFixed(const std::int16_t* in, const FixedPointWeights& weights, std::uint8_t* out) {
    const int shift = weights.precision() + kBetweenPassesBits;
#if HWY_TARGET == HWY_AVX3
    if (weights.block_outputs() > 0) return resample_blocks(in, weights, shift, out);
#endif
    const std::int32_t* firsts = weights.firsts();
    const std::int16_t* all_weights = weights.all_weights();
    const int stride = weights.stride();
    const int taps = weights.widest();
    const int out_w = weights.out_size();
    const int lanes = static_cast<int>(hn::Lanes(DWindow()));
    const int narrow = static_cast<int>(hn::Lanes(DNarrow()));
    int steps = taps / lanes;
    if (taps - steps * lanes > narrow) ++steps;
    const bool tail = steps * lanes < taps;
    // Reductions of up to about 5 times, and enlargements, have windows of
    // at most two vectors and a narrow step.
    const auto run = [&](auto resample) { resample(in, firsts, all_weights, stride, steps, shift, out_w, out); };
    if (steps == 0 && tail) return run(resample_windows<0, true>);
    if (steps == 1) return tail ? run(resample_windows<1, true>) : run(resample_windows<1, false>);
    if (steps == 2) return tail ? run(resample_windows<2, true>) : run(resample_windows<2, false>);
    return tail ? run(resample_windows<kAnySteps, true>) : run(resample_windows<kAnySteps, false>);
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace orvanta
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace orvanta {

namespace {

// The versions are picked here rather than by Highway's library: loading
// that library alone delays a process by about 16 ms, 10 of them of CPU (it
// measures its timer as it loads), which every helper paid before its
// first photo and the window at its start.
struct PassVersion {
    std::int64_t target;  // Highway's bit of it
    decltype(&HWY_STATIC_DISPATCH(SumRowsFixed)) sum_rows;
    decltype(&HWY_STATIC_DISPATCH(ResampleRowFixed)) resample_row;
};

#if HWY_ARCH_X86
// What each version is compiled for, as Highway lists it; a Highway that
// asks for more fails the build here rather than a processor without it.
static_assert(std::string_view(HWY_TARGET_STR_SSE4) == "sse2,ssse3,sse4.1,sse4.2,pclmul,aes");
static_assert(std::string_view(HWY_TARGET_STR_AVX2) == HWY_TARGET_STR_SSE4 ",avx,avx2,bmi,bmi2,fma,f16c");
static_assert(std::string_view(HWY_TARGET_STR_AVX3) == HWY_TARGET_STR_AVX2 ",avx512f,avx512vl,avx512dq,avx512bw");

bool runs_sse4() {
    return __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
           __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
}

// F16C, which not every compiler's check knows by name: bit 29 of ECX in
// the processor's first leaf.
bool has_f16c() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

// The processor's AVX features count only where the system saves their
// registers, as the compiler's checks see to (F16C, an AVX instruction
// set, is asked for past AVX).
bool runs_avx2() {
    return runs_sse4() && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") &&
           has_f16c();
}

bool runs_avx3() {
    return runs_avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}
#endif

// Those built that this processor runs, the best first; the last is the
// version every processor this build is for runs.
std::vector<PassVersion> find_runnable() {
    std::vector<PassVersion> versions;
#if HWY_ARCH_X86
    __builtin_cpu_init();
#if HWY_TARGETS & HWY_AVX3
    if (runs_avx3()) versions.push_back({HWY_AVX3, &N_AVX3::SumRowsFixed, &N_AVX3::ResampleRowFixed});
#endif
#if HWY_TARGETS & HWY_AVX2
    if (runs_avx2()) versions.push_back({HWY_AVX2, &N_AVX2::SumRowsFixed, &N_AVX2::ResampleRowFixed});
#endif
#if HWY_TARGETS & HWY_SSE4
    if (runs_sse4()) versions.push_back({HWY_SSE4, &N_SSE4::SumRowsFixed, &N_SSE4::ResampleRowFixed});
#endif
#endif
    if (versions.empty() || versions.back().target != HWY_STATIC_TARGET) {
        versions.push_back(
            {HWY_STATIC_TARGET, &HWY_STATIC_DISPATCH(SumRowsFixed), &HWY_STATIC_DISPATCH(ResampleRowFixed)});
    }
    return versions;
}

const std::vector<PassVersion>& runnable() {
    static const std::vector<PassVersion> versions = find_runnable();
    return versions;
}

// Set by use_fixed_point_version; the best when null.
std::atomic<const PassVersion*> forced{nullptr};

const PassVersion& in_use() {
    const PassVersion* version = forced.load(std::memory_order_relaxed);
    return version != nullptr ? *version : runnable().front();
}

}  // namespace

void sum_rows_fixed(const std::uint8_t* const* rows, const std::int16_t* weights, int count, int precision,
                    std::size_t n, std::int16_t* out) {
    in_use().sum_rows(rows, weights, count, precision, n, out);
}

void resample_row_fixed(const std::int16_t* in, const FixedPointWeights& weights, std::uint8_t* out) {
    in_use().resample_row(in, weights, out);
}

const char* fixed_point_target() { return hwy::TargetName(in_use().target); }

std::vector<std::int64_t> runnable_fixed_point_versions() {
    std::vector<std::int64_t> targets;
    for (const PassVersion& version : runnable()) targets.push_back(version.target);
    return targets;
}

void use_fixed_point_version(std::int64_t target) {
    const PassVersion* chosen = nullptr;
    for (const PassVersion& version : runnable()) {
        if (version.target == target) chosen = &version;
    }
    forced.store(chosen, std::memory_order_relaxed);
}

}  // namespace orvanta
#endif
