#pragma once

#include <chrono>
#include <optional>

namespace orvanta {

// How long a run waits for a share that stopped answering, as robocopy's
// retries do: a request that meets a network failure is made again after a
// wait that grows, a quarter of a second doubling up to 8 s, for up to 30 s
// of unbroken outage. The outage is the run's, not one name's: it begins
// at the first such failure and ends at the first request that goes
// through. Past the limit the share counts as gone and later failures are
// not waited for, until a request goes through again.
class ShareOutage {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kFirstWait = std::chrono::milliseconds(250);
    static constexpr Clock::duration kLongestWait = std::chrono::seconds(8);
    static constexpr Clock::duration kLongestOutage = std::chrono::seconds(30);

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
    std::optional<Clock::time_point> began_;
    Clock::duration next_ = kFirstWait;
    bool given_up_ = false;
};

}  // namespace orvanta
