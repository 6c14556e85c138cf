// A share that goes silent: it holds every request, neither answering nor
// failing, as a hard-mounted or reconnecting client, a stuck FUSE client
// or Windows' redirector does. The slow file system set up by
// with_media.sh holds every request while its hold file exists. The
// window is pumped throughout and says the share is away; a cancel ends
// the run within 2 s whatever the share does; a hold however long costs no
// name; and nothing of the run keeps the process from ending.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

#include "files/requests_under_way.h"
#include "run/copy_run.h"
#include "tests/support/outage_share.h"
#include "tests/support/pump_clock.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::OutageShare;
using testing::TempDir;
using testing::entries_starting;
using testing::make_names;
using Clock = std::chrono::steady_clock;

// Drives a run as the window would, noting when it was called: a pump at
// every call. Holds the share at a name's step; lets it go once the window
// has said for hold_for that the share is away, or cancels at the first
// time it says so.
class Driver : public RunHooks {
public:
    explicit Driver(const OutageShare& share) : share_(share) {}

    int hold_at = 0;
    std::chrono::seconds hold_for{0};
    bool cancel_when_told = false;
    testing::PumpClock pumps;
    std::vector<std::chrono::seconds> told;  // what the heading said, at each
    std::optional<Clock::time_point> cancelled_at;
    std::optional<Clock::time_point> done_at;

    void begin(int) override { pumped(); }
    void progress_step(int idx, const std::string&) override {
        pumped();
        if (idx == hold_at) testing::start_hold(share_);
    }
    bool cancel_requested() const override { return cancelled_at.has_value(); }
    void waiting() override { pumped(); }
    void waiting_for_share(std::chrono::seconds away) override {
        pumped();
        told.push_back(away);
        if (cancel_when_told && !cancelled_at) cancelled_at = Clock::now();
        if (hold_for.count() > 0 && away >= hold_for) testing::release_hold(share_);
    }
    void share_back() override { pumped(); }
    void names_done() override { pumped(); }
    void report_done() override {
        pumped();
        done_at = Clock::now();
    }

private:
    void pumped() { pumps.pumped(); }

    OutageShare share_;
};

class ShareHolds : public testing::OnTheShare {};

// Held for 5 s, and for a minute, from name 66 of 300: the window is never
// left unpumped for 0.2 s, the heading counts the wait, and once the share
// answers every name arrives, with one report and no temporary.
TEST_F(ShareHolds, AHoldOfAnyLengthKeepsTheWindowAnsweringAndCostsNoName) {
    for (const std::chrono::seconds hold_for : {5s, 60s}) {
        SCOPED_TRACE(hold_for.count());
        TempDir src;
        const std::string names = make_names(src, 300);
        Driver driver(share_);
        driver.hold_at = 66;
        driver.hold_for = hold_for;
        const RunOutcome outcome = run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
        EXPECT_EQ(outcome.tally, (RunTally{300, 300, 0, 0}));
        testing::print_figure("held " + std::to_string(hold_for.count()) + " s: the longest gap between pumps",
                              driver.pumps.longest_gap());
        EXPECT_LT(driver.pumps.longest_gap(), 200ms);
        ASSERT_FALSE(driver.told.empty());
        EXPECT_EQ(driver.told.front(), 2s);  // said once a request went 2 s unanswered
        EXPECT_GE(*std::max_element(driver.told.begin(), driver.told.end()), hold_for);
        EXPECT_THAT(outcome.report_line, StartsWith("\n\n【ログ出力完了】"));
        EXPECT_EQ(entries_starting(folder_, "copy_report_").size(), 1u);
        EXPECT_THAT(entries_starting(folder_, ".orvanta-"), IsEmpty());
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/*").c_str()), 0);
    }
}

// The user cancels as soon as the window says the share is away, and the
// share holds on: the run ends within 2 s all the same. The names whose
// requests are still out fail saying the share did not answer, the names
// after them are cancelled, and the report, which the share would hold
// too, is offered to be saved elsewhere. Once the share answers again, no
// temporary of the run stays.
TEST_F(ShareHolds, ACancelEndsTheRunWithinTwoSecondsWhateverTheShareHolds) {
    TempDir src;
    const std::string names = make_names(src, 300);
    Driver driver(share_);
    driver.hold_at = 66;
    driver.cancel_when_told = true;
    const RunOutcome outcome = run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
    ASSERT_TRUE(driver.cancelled_at && driver.done_at);
    testing::print_figure("held: from the cancel to the final box", *driver.done_at - *driver.cancelled_at);
    testing::print_figure("held, cancelled: the longest gap between pumps", driver.pumps.longest_gap());
    EXPECT_LT(*driver.done_at - *driver.cancelled_at, 2s);
    EXPECT_LT(driver.pumps.longest_gap(), 200ms);

    ASSERT_EQ(outcome.rows.size(), 300u);
    EXPECT_EQ(outcome.tally.success_count + outcome.tally.failed_count + outcome.tally.cancelled_count, 300);
    EXPECT_GT(outcome.tally.cancelled_count, 0);
    EXPECT_EQ(outcome.rows.back().outcome, "中断");
    int unanswered = 0;
    for (const ReportRow& row : outcome.rows) {
        if (row.outcome != "失敗") continue;
        ++unanswered;
        EXPECT_THAT(row.detail, StartsWith("システムエラー: 共有フォルダーが応答しないまま中断しました（")) << row.input_name;
    }
    EXPECT_GT(unanswered, 0);
    // Row order: successes, then the names the share held, then cancelled.
    const auto first_failed = std::find_if(outcome.rows.begin(), outcome.rows.end(),
                                           [](const ReportRow& row) { return row.outcome == "失敗"; });
    EXPECT_TRUE(std::all_of(outcome.rows.begin(), first_failed, [](const ReportRow& row) { return row.outcome == "成功"; }));
    EXPECT_EQ(outcome.notice.title, "処理中断");
    EXPECT_THAT(outcome.report_line, StartsWith("\n\n【警告】CSVログの出力に失敗しました: 共有フォルダーが応答しないまま中断しました"));
    ASSERT_TRUE(outcome.unwritten_report.has_value());
    EXPECT_THAT(outcome.unwritten_report->content, HasSubstr("photo_299.txt,-,-,中断"));

    testing::release_hold(share_);
    std::vector<std::string> left;
    for (int i = 0; i < 100; ++i) {
        left = entries_starting(folder_, ".orvanta-");
        if (left.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_THAT(left, IsEmpty());
}

// The state of a process's leading thread, as /proc tells it ('Z' once it
// has exited), or 0 when the process is gone.
char leader_state(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("State:")) return line.size() > 7 ? line[7] : 0;
    }
    return 0;
}

// A process whose run ended with requests still held ends at once: nothing
// of its own waits for the threads the share holds. Linux keeps those
// threads until the FUSE server answers what it has taken (a request it
// has read may not be abandoned), so the process is reaped only once the
// share answers; its own end, the leading thread's exit, comes at once.
TEST_F(ShareHolds, TheProcessEndsWhileTheShareHoldsItsRequests) {
    TempDir src;
    const std::string names = make_names(src, 100);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Driver driver(share_);
        driver.hold_at = 20;
        driver.cancel_when_told = true;
        run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
        // As the program ends: at once while requests are held, for the
        // threads that hold them are not to be waited for.
        const int code = driver.cancelled_at ? 0 : 3;
        if (oldest_unanswered_request()) std::_Exit(code);
        std::exit(code);
    }
    // Its run takes 2 s to tell the hold, and up to 2 s more to end.
    const Clock::time_point start = Clock::now();
    char state = leader_state(child);
    while (state != 'Z' && state != 0 && Clock::now() - start < 8s) {
        std::this_thread::sleep_for(20ms);
        state = leader_state(child);
    }
    EXPECT_TRUE(state == 'Z' || state == 0) << "the process did not end while its requests were held";
    testing::release_hold(share_);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace orvanta
