// The moments a run calls its driver back, each of which is a pump of the
// window: the longest time between two of them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace orvanta::testing {

// A window left unpumped this long is one a user calls frozen. How often
// it is pumped on a quiet machine is a figure for the record.
inline constexpr std::chrono::seconds kFrozen{1};

class PumpClock {
public:
    using Clock = std::chrono::steady_clock;

    void pumped() {
        const Clock::time_point now = Clock::now();
        if (last_) longest_ = std::max(longest_, now - *last_);
        last_ = now;
    }
    // What the test itself did since the last pump is not the run's time:
    // the clock starts again from now.
    void restart() { last_ = Clock::now(); }
    Clock::duration longest_gap() const { return longest_; }

private:
    std::optional<Clock::time_point> last_;
    Clock::duration longest_{};
};

// A figure a test measured, for the record of what the share cost.
inline void print_figure(const std::string& what, std::chrono::steady_clock::duration value) {
    std::printf("figure: %s: %.3f s\n", what.c_str(), std::chrono::duration<double>(value).count());
}

}  // namespace orvanta::testing
