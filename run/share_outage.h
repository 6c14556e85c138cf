#pragma once

#include <chrono>
#include <optional>

namespace orvanta {

// How often a run tries again while a share is away: a request that meets
// a network failure is made again after a wait that grows, a quarter of a
// second doubling up to 8 s, as robocopy's retries do, for as long as the
// share is away (the share is asked meanwhile, which ends a wait early).
struct SharePatience {
    std::chrono::steady_clock::duration first_wait = std::chrono::milliseconds(250);
    std::chrono::steady_clock::duration longest_wait = std::chrono::seconds(8);
};

// A run's outage: it begins at the first network failure and ends at the
// first request that goes through; a name's is the run's.
class ShareOutage {
public:
    using Clock = std::chrono::steady_clock;

    explicit ShareOutage(const SharePatience& patience = {}) : patience_(patience), next_(patience.first_wait) {}

    // A request failed for the network at now: how long to wait before it
    // is made again.
    Clock::duration next_wait(Clock::time_point now);
    // A request went through: any outage is over.
    void answered();
    bool under_way() const { return began_.has_value(); }
    // How long the outage has lasted at now.
    Clock::duration length(Clock::time_point now) const;

private:
    SharePatience patience_;
    std::optional<Clock::time_point> began_;
    Clock::duration next_;
};

}  // namespace orvanta
