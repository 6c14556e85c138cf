#pragma once

#include <chrono>
#include <optional>

namespace orvanta {

// How long a run waits for a share that stopped answering, as robocopy's
// retries do: a request that meets a network failure is made again after a
// wait that grows, a quarter of a second doubling up to 8 s, for up to 30 s
// of unbroken outage.
struct SharePatience {
    std::chrono::steady_clock::duration first_wait = std::chrono::milliseconds(250);
    std::chrono::steady_clock::duration longest_wait = std::chrono::seconds(8);
    std::chrono::steady_clock::duration longest_outage = std::chrono::seconds(30);
};

// A run's outage: it begins at the first network failure and ends at the
// first request that goes through; a name's is the run's. Past the limit
// the share counts as gone and later failures are not waited for, until a
// request goes through again.
class ShareOutage {
public:
    using Clock = std::chrono::steady_clock;

    explicit ShareOutage(const SharePatience& patience = {}) : patience_(patience), next_(patience.first_wait) {}

    // A request failed for the network at now: how long to wait before it
    // is made again; none once the outage has lasted its limit, or was
    // given up.
    std::optional<Clock::duration> next_wait(Clock::time_point now);
    // A request went through: any outage is over.
    void answered();
    // The share counts as gone from now on (the user would not wait).
    void give_up(Clock::time_point now);
    bool given_up() const { return given_up_; }
    bool under_way() const { return began_.has_value(); }
    // How long the outage has lasted at now.
    Clock::duration length(Clock::time_point now) const;

private:
    SharePatience patience_;
    std::optional<Clock::time_point> began_;
    Clock::duration next_;
    bool given_up_ = false;
};

}  // namespace orvanta
