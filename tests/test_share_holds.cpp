// A share that goes silent: it holds every request, neither answering nor
// failing, as a hard-mounted or reconnecting client, a stuck FUSE client
// or Windows' redirector does. The slow file system set up by
// with_media.sh holds every request while its hold file exists, and the
// NAS's holds one operation on one file while its gate says so. The window
// is pumped throughout and says the share is away; a cancel ends the names
// within 2 s whatever the share does, and the report is tried all the
// same; a hold however long costs no name; what a run let go is no later
// wait's silence; and nothing of the run keeps the process from ending or
// stays on the share once it answers.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

#include "files/program_end.h"
#include "run/copy_run.h"
#include "tests/support/outage_share.h"
#include "tests/support/process_state.h"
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
// time it says so, and stops waiting for the report likewise.
class Driver : public RunHooks {
public:
    explicit Driver(const OutageShare& share) : share_(share) {}

    int hold_at = 0;
    std::chrono::seconds hold_for{0};
    bool cancel_when_told = false;
    testing::PumpClock pumps;
    std::vector<std::chrono::seconds> told;  // what the heading said, at each
    std::optional<Clock::time_point> cancelled_at;
    std::optional<Clock::time_point> names_done_at;
    std::optional<Clock::time_point> stopped_waiting_at;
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
        if (cancel_when_told && names_done_at && !stopped_waiting_at) stopped_waiting_at = Clock::now();
        if (hold_for.count() > 0 && away >= hold_for) testing::release_hold(share_);
    }
    void share_back() override { pumped(); }
    void names_done() override {
        pumped();
        names_done_at = Clock::now();
    }
    bool stop_waiting_requested() const override { return stopped_waiting_at.has_value(); }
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
// left frozen, the heading counts the wait, and once the share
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
        EXPECT_LT(driver.pumps.longest_gap(), testing::kFrozen);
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
// share holds on: the names end within 2 s all the same. The names whose
// requests are still out fail saying the share did not answer, the names
// after them are cancelled, and the report is tried: the share holds it
// too, the window says so, and once the user will not wait, the final box
// comes within 2 s and offers it to be saved elsewhere. Once the share
// answers again, no temporary of the run stays.
TEST_F(ShareHolds, ACancelEndsTheRunWithinTwoSecondsWhateverTheShareHolds) {
    TempDir src;
    const std::string names = make_names(src, 300);
    Driver driver(share_);
    driver.hold_at = 66;
    driver.cancel_when_told = true;
    const RunOutcome outcome = run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
    ASSERT_TRUE(driver.cancelled_at && driver.names_done_at && driver.stopped_waiting_at && driver.done_at);
    testing::print_figure("held: from the cancel to the names' end", *driver.names_done_at - *driver.cancelled_at);
    testing::print_figure("held: from not waiting for the report to the final box",
                          *driver.done_at - *driver.stopped_waiting_at);
    testing::print_figure("held, cancelled: the longest gap between pumps", driver.pumps.longest_gap());
    EXPECT_LT(*driver.names_done_at - *driver.cancelled_at, 2s);
    EXPECT_LT(*driver.done_at - *driver.stopped_waiting_at, 2s);
    EXPECT_LT(driver.pumps.longest_gap(), testing::kFrozen);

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
    EXPECT_THAT(testing::temporaries_left(folder_), IsEmpty());
}

// One name's source held on the NAS, whose every other request answers,
// and the user cancels once the window says so: that name fails, and the
// report, whose own requests answer, is written into the destination all
// the same. A second run meanwhile, while the first's request is still
// out, never says a share is away. Once the NAS answers, nothing of the
// first run stays.
TEST_F(ShareHolds, WhatANameLetGoStillHasOutIsNoLaterWaitsSilence) {
    const char* nas = std::getenv("ORVANTA_NAS_MEDIA");
    const char* gate = std::getenv("ORVANTA_NAS_GATE");
    if (nas == nullptr || gate == nullptr) GTEST_SKIP() << "no NAS mounted (run by with_media.sh)";
    const std::string src = std::string(nas) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    testing::make_dirs(src);
    std::string names;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "photo_" + std::to_string(i) + ".txt";
        testing::write_file(src + "/" + name, name);
        names += name + "\n";
    }
    const std::string first_dest = folder_ + "/first";
    const std::string second_dest = folder_ + "/second";
    testing::make_dirs(first_dest);
    testing::make_dirs(second_dest);
    testing::write_file(gate, "read photo_3.txt");

    Driver first(share_);
    first.cancel_when_told = true;
    const RunOutcome held = run_copy({src, first_dest, names, {}, {}}, nullptr, first);
    ASSERT_TRUE(first.cancelled_at.has_value());
    EXPECT_THAT(held.rows[3].detail, StartsWith("システムエラー: 共有フォルダーが応答しないまま中断しました（"));
    EXPECT_FALSE(first.stopped_waiting_at.has_value());
    EXPECT_THAT(held.report_line, StartsWith("\n\n【ログ出力完了】"));
    EXPECT_EQ(entries_starting(first_dest, "copy_report_").size(), 1u);

    TempDir healthy;
    Driver second(share_);
    const RunOutcome whole =
        run_copy({healthy.path(), second_dest, make_names(healthy, 50), {}, {}}, nullptr, second);
    EXPECT_EQ(whole.tally, (RunTally{50, 50, 0, 0}));
    EXPECT_THAT(second.told, IsEmpty());

    ::unlink(gate);
    EXPECT_THAT(testing::temporaries_left(first_dest), IsEmpty());
    ASSERT_EQ(std::system(("rm -rf '" + src + "'").c_str()), 0);
}

// A run that ended with requests held, then the program's end, as its
// window closes: where the share answers while it stays, it removes what
// the run gave up and ends as usual, leaving nothing on the share; where
// the share holds on, it ends after its stay, nothing of its own waiting
// for the threads the share holds. (Linux keeps those threads until the
// FUSE server answers what it has taken, so the process is reaped only
// once the share answers; its own end, the leading thread's exit, comes.)
// The program is this test again, started afresh, so that it begins with
// no request or temporary of other tests.
TEST_F(ShareHolds, TheProgramsEndWaitsForTheShareForItsStayAndNoLonger) {
    if (const char* stay = std::getenv("ORVANTA_TEST_STAY")) {
        TempDir src;
        const std::string names = make_names(src, 100);
        Driver driver(share_);
        driver.hold_at = 20;
        driver.cancel_when_told = true;
        run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
        testing::write_file(std::getenv("ORVANTA_TEST_RAN"), "ran");
        std::exit(end_program(driver.cancelled_at ? 0 : 3, std::chrono::seconds(std::atoi(stay))));
    }
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the share answers during the stay" : "the share holds on");
        TempDir marks;
        const std::string ran = marks / "ran";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("ORVANTA_TEST_STAY", answers ? "60" : "2", 1);
            ::setenv("ORVANTA_TEST_RAN", ran.c_str(), 1);
            const std::string filter = "--gtest_filter=ShareHolds.TheProgramsEndWaitsForTheShareForItsStayAndNoLonger";
            ::execl("/proc/self/exe", "media_tests", filter.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 300 && ::access(ran.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(100ms);
        ASSERT_EQ(::access(ran.c_str(), F_OK), 0) << "the run did not end";
        if (answers) {
            EXPECT_FALSE(testing::leader_exits_within(child, 1s)) << "it ended while the share still held its requests";
            testing::release_hold(share_);
        }
        EXPECT_TRUE(testing::leader_exits_within(child, 20s)) << "it did not end";
        testing::release_hold(share_);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (answers) {
            EXPECT_THAT(entries_starting(folder_, ".orvanta-"), IsEmpty());
        }
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/*").c_str()), 0);
    }
}

}  // namespace
}  // namespace orvanta
