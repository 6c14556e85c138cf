// How often a run tries again while a share is away: waits that grow from a
// quarter of a second to 8 s, for as long as the share stays away, the
// outage the run's and not one name's.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "run/share_outage.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using Clock = ShareOutage::Clock;

TEST(ShareOutage, WaitsGrowToEightSecondsAndGoOnForAsLongAsItLasts) {
    ShareOutage outage;
    Clock::time_point now{};
    std::vector<Clock::duration> waits;
    for (int i = 0; i < 30; ++i) {
        waits.push_back(outage.next_wait(now));
        now += waits.back();
    }
    const std::vector<Clock::duration> first{250ms, 500ms, 1s, 2s, 4s, 8s, 8s};
    EXPECT_EQ(std::vector<Clock::duration>(waits.begin(), waits.begin() + 7), first);
    EXPECT_EQ(waits.back(), 8s);  // minutes on, still waited for
    EXPECT_EQ(outage.length(now), now - Clock::time_point{});
}

TEST(ShareOutage, ARequestThatGoesThroughEndsTheOutage) {
    ShareOutage outage;
    Clock::time_point now{};
    outage.next_wait(now);
    outage.next_wait(now += 250ms);
    outage.answered();
    EXPECT_FALSE(outage.under_way());
    // A new outage starts from the first wait.
    now += 1h;
    EXPECT_EQ(outage.next_wait(now), 250ms);
    EXPECT_EQ(outage.length(now + 2s), 2s);
}

}  // namespace
}  // namespace orvanta
