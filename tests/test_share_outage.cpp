// How long a run waits for a share that stopped answering: waits that grow
// from a quarter of a second to 8 s, up to 30 s of outage, the outage the
// run's and not one name's.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "run/share_outage.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using Clock = ShareOutage::Clock;

// The waits of one outage whose every try fails at once: each try is made
// when its wait ends.
std::vector<Clock::duration> waits_until_given_up(ShareOutage& outage, Clock::time_point start) {
    std::vector<Clock::duration> waits;
    Clock::time_point now = start;
    while (const auto wait = outage.next_wait(now)) {
        waits.push_back(*wait);
        now += *wait;
    }
    return waits;
}

TEST(ShareOutage, WaitsGrowToEightSecondsForUpToThirtySeconds) {
    ShareOutage outage;
    const Clock::time_point start{};
    const std::vector<Clock::duration> expected{250ms, 500ms, 1s, 2s, 4s, 8s, 8s,
                                                // the last wait ends at the limit
                                                30s - 23750ms};
    EXPECT_EQ(waits_until_given_up(outage, start), expected);
    EXPECT_TRUE(outage.given_up());
    EXPECT_EQ(outage.length(start + 31s), 31s);
    // Past the limit, later failures are not waited for.
    EXPECT_EQ(outage.next_wait(start + 40s), std::nullopt);
}

TEST(ShareOutage, ARequestThatGoesThroughEndsTheOutage) {
    ShareOutage outage;
    Clock::time_point now{};
    ASSERT_TRUE(outage.next_wait(now));
    ASSERT_TRUE(outage.next_wait(now += 250ms));
    outage.answered();
    EXPECT_FALSE(outage.under_way());
    // A new outage starts from the first wait, and its own 30 s.
    now += 1h;
    EXPECT_EQ(outage.next_wait(now), 250ms);
    EXPECT_EQ(outage.length(now + 2s), 2s);

    // Given up past its limit, a request that goes through ends that too.
    waits_until_given_up(outage, now);
    outage.answered();
    EXPECT_FALSE(outage.given_up());
    EXPECT_EQ(outage.next_wait(now + 2h), 250ms);
}

// A name that meets the outage late waits only what is left of its 30 s.
TEST(ShareOutage, TheOutageIsTheRunsNotOneNames) {
    ShareOutage outage;
    const Clock::time_point start{};
    ASSERT_TRUE(outage.next_wait(start));
    EXPECT_EQ(outage.next_wait(start + 29800ms), 200ms);
    EXPECT_EQ(outage.next_wait(start + 30s), std::nullopt);
}

TEST(ShareOutage, GivenUpByTheUserItIsNotWaitedFor) {
    ShareOutage outage;
    outage.give_up(Clock::time_point{});
    EXPECT_TRUE(outage.given_up());
    EXPECT_EQ(outage.next_wait(Clock::time_point{} + 1s), std::nullopt);
}

}  // namespace
}  // namespace orvanta
