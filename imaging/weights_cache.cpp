/*
 * Keeps recently used weights in one list shared by all threads, under a mutex, and hands them out
 * as shared pointers, so weights dropped from the list live on while a caller holds them.
 */
#include "imaging/weights_cache.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace orvanta {

namespace {

// Enough for the planes of the photos of two cameras, each in two
// orientations.
constexpr std::size_t kKeptGrids = 16;

struct Kept {
    AxisGrid grid;
    int largest_sample;
    std::shared_ptr<const FixedPointWeights> weights;
};

}  // namespace

std::shared_ptr<const FixedPointWeights> fixed_point_weights(const AxisGrid& grid, int largest_sample) {
    static std::mutex mutex;
    static std::vector<Kept> kept;  // most recently used last
    {
        std::lock_guard lock(mutex);
        const auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
            return k.grid == grid && k.largest_sample == largest_sample;
        });
        if (found != kept.end()) {
            // Moves the entry found to the end and keeps the order of the others, so the front
            // stays the least recently used.
            std::rotate(found, found + 1, kept.end());
            return kept.back().weights;
        }
    }
    // Worked out with the mutex free, so other threads' lookups need not wait.
    auto weights = std::make_shared<const FixedPointWeights>(
        AxisWeights(grid.in_size, grid.out_size, grid.scale, grid.offset), largest_sample);
    std::lock_guard lock(mutex);
    if (kept.size() == kKeptGrids) kept.erase(kept.begin());
    kept.push_back({grid, largest_sample, weights});
    return weights;
}

}  // namespace orvanta
