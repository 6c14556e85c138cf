// The requests still out, by whom they were made for: what tells the run
// that a share went silent, and what the program's end waits for.
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

#include "files/requests_under_way.h"

namespace orvanta {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A request made on a thread of its own, for owner, out until answered.
class RequestOut {
public:
    explicit RequestOut(RequestOwner owner)
        : thread_([this, owner] {
              const AskingFor asking(owner);
              const AwaitingAnswer awaiting;
              std::unique_lock lock(mutex_);
              made_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return answered_; });
          }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return made_; });
    }
    ~RequestOut() { answer(); }
    void answer() {
        {
            const std::lock_guard lock(mutex_);
            answered_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool made_ = false;
    bool answered_ = false;
    std::thread thread_;
};

TEST(RequestsUnderWay, EachOwnerSeesOnlyItsOwnRequestsAndTheOldestOfThem) {
    const RequestOwner names = new_request_owner();
    const RequestOwner report = new_request_owner();
    EXPECT_NE(names, report);
    EXPECT_FALSE(oldest_unanswered_request(names));

    const Clock::time_point before_first = Clock::now();
    RequestOut first(names);
    std::this_thread::sleep_for(5ms);
    const Clock::time_point before_second = Clock::now();
    RequestOut second(names);
    const std::optional<Clock::time_point> oldest = oldest_unanswered_request(names);
    ASSERT_TRUE(oldest);
    EXPECT_GE(*oldest, before_first);
    EXPECT_LT(*oldest, before_second);  // the first's, not the second's
    EXPECT_FALSE(oldest_unanswered_request(report));
    EXPECT_TRUE(oldest_unanswered_request());  // anyone's

    first.answer();
    ASSERT_TRUE(oldest_unanswered_request(names));
    EXPECT_GE(*oldest_unanswered_request(names), before_second);
    second.answer();
    EXPECT_FALSE(oldest_unanswered_request(names));
    EXPECT_FALSE(oldest_unanswered_request());
}

// Marks nest, only the outermost counting; a thread's task made with
// for_this_owner asks for whoever its maker asked for.
TEST(RequestsUnderWay, NestedMarksCountOnceAndThreadsAskForTheirMaker) {
    const RequestOwner run = new_request_owner();
    const AskingFor asking(run);
    {
        const AwaitingAnswer outer;
        const std::optional<Clock::time_point> made = oldest_unanswered_request(run);
        ASSERT_TRUE(made);
        {
            const AwaitingAnswer inner;
            EXPECT_EQ(oldest_unanswered_request(run), made);
        }
        EXPECT_EQ(oldest_unanswered_request(run), made);
    }
    EXPECT_FALSE(oldest_unanswered_request(run));

    std::optional<Clock::time_point> seen;
    std::thread(for_this_owner([&seen, run] {
        const AwaitingAnswer awaiting;
        seen = oldest_unanswered_request(run);
    })).join();
    EXPECT_TRUE(seen);
    std::thread([&seen, run] {
        const AwaitingAnswer awaiting;
        seen = oldest_unanswered_request(run);
    }).join();
    EXPECT_FALSE(seen);  // a thread not made for the run asks for no one
}

}  // namespace
}  // namespace orvanta
