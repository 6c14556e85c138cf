// A share that goes away in the middle of a run, as a NAS restarting its
// service or Wi-Fi dropping does: the slow file system set up by
// with_media.sh fails every request, for a chosen time, with a chosen
// error. An outage of any length costs no name; a cancel ends the wait; a
// blink costs the scan one wait; the report is written once, whole; and a
// file that fails while its share answers fails at once, with its own error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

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
using testing::read_file;
using testing::start_outage;
using testing::write_file;
using Clock = std::chrono::steady_clock;

// Drives a run: starts an outage at a name's step (or at the scan, or once
// every name has its row, before the report), notes the waits the window
// would show, and cancels where asked (at the first wait, and then will
// not wait for the report either).
class Driver : public RunHooks {
public:
    Driver(const OutageShare& share, int error, std::chrono::milliseconds length)
        : share_(share), error_(error), length_(length) {}

    int outage_at = 0;  // the name's position from 1; 0 for none
    bool outage_at_scan = false;
    bool outage_before_report = false;
    int cancel_at = 0;  // the name's position from 1
    bool cancel_at_first_wait = false;
    SharePatience patience;
    std::vector<std::chrono::seconds> waits;  // how long the share had been away, at each
    int backs = 0;
    Clock::time_point began, first_step;
    testing::PumpClock pumps;

    void waiting() override { pumps.pumped(); }
    void report_done() override { pumps.pumped(); }
    void begin(int) override {
        pumps.pumped();
        began = Clock::now();
        if (outage_at_scan) start_outage(share_, error_, length_);
    }
    void progress_step(int idx, const std::string&) override {
        pumps.pumped();
        if (idx == 1) first_step = Clock::now();
        if (idx == outage_at) start_outage(share_, error_, length_);
        if (idx == cancel_at) cancelled_ = true;
    }
    bool cancel_requested() const override { return cancelled_; }
    void waiting_for_share(std::chrono::seconds away) override {
        pumps.pumped();
        waits.push_back(away);
        if (!cancel_at_first_wait) return;
        cancelled_ = true;
        stop_waiting_ = names_over_;
    }
    bool stop_waiting_requested() const override { return stop_waiting_; }
    void share_back() override {
        pumps.pumped();
        ++backs;
    }
    void names_done() override {
        pumps.pumped();
        names_over_ = true;
        if (outage_before_report) start_outage(share_, error_, length_);
    }
    SharePatience share_patience() const override { return patience; }

private:
    OutageShare share_;
    int error_;
    std::chrono::milliseconds length_;
    bool cancelled_ = false;
    bool names_over_ = false;
    bool stop_waiting_ = false;
};

class ShareOutages : public testing::OnTheShare {
protected:
    void expect_all_copied(const RunOutcome& outcome, const TempDir& src, int count) {
        EXPECT_EQ(outcome.tally, (RunTally{count, count, 0, 0}));
        ASSERT_EQ(outcome.rows.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::string name = "photo_" + std::to_string(i) + ".txt";
            EXPECT_EQ(outcome.rows[i].input_name, name);
            EXPECT_EQ(outcome.rows[i].outcome, "成功") << name << ": " << outcome.rows[i].detail;
        }
        for (int i = 0; i < count; i += 13) {
            const std::string name = "photo_" + std::to_string(i) + ".txt";
            EXPECT_EQ(read_file(folder_ + "/" + name), read_file(src / name)) << name;
        }
        EXPECT_THAT(outcome.report_line, StartsWith("\n\n【ログ出力完了】"));
        EXPECT_EQ(entries_starting(folder_, "copy_report_").size(), 1u);
        EXPECT_THAT(entries_starting(folder_, ".orvanta-"), IsEmpty());
    }

};

// The server's connection dropped for 1.5 s at name 60 of 200, and gone for
// 6 s at name 10 of 40 (a NAS restarting is away for minutes; the tries
// come quickly here): every name arrives, the rows are those of one name
// after another, one report.
TEST_F(ShareOutages, AnOutageOfAnyLengthCostsNoName) {
    const struct {
        int names;
        int at;
        std::chrono::milliseconds length;
    } cases[] = {{200, 60, 1500ms}, {40, 10, 6000ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length.count());
        TempDir src;
        const std::string names = make_names(src, c.names);
        Driver driver(share_, EIO, c.length);
        driver.outage_at = c.at;
        driver.patience = {50ms, 400ms};
        const RunOutcome outcome = run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
        testing::print_figure("an outage of " + std::to_string(c.length.count()) + " ms: the longest gap between pumps",
                              driver.pumps.longest_gap());
        EXPECT_LT(driver.pumps.longest_gap(), testing::kFrozen);
        expect_all_copied(outcome, src, c.names);
        ASSERT_FALSE(driver.waits.empty());  // the window said it waited, counting
        EXPECT_GE(driver.waits.back() + 1s, std::chrono::duration_cast<std::chrono::seconds>(c.length) - 1s);
        EXPECT_GE(driver.backs, 1);
        testing::wait_until_answering(share_);
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/*").c_str()), 0);
    }
}

// A cancel while the run waits ends the wait at the window's first pump: the
// name waited for fails with what it met, the names after it are cancelled.
// The report is tried, and waits for the share, still away; the user will
// not wait for it either, and the final box offers to save it elsewhere.
TEST_F(ShareOutages, ACancelEndsTheWaitAtOnce) {
    TempDir src;
    const std::string names = make_names(src, 30);
    Driver driver(share_, EIO, 4000ms);
    driver.outage_at = 5;
    driver.cancel_at_first_wait = true;
    const Clock::time_point start = Clock::now();
    const RunOutcome outcome = run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(driver.waits.size(), 2u);  // the names', then the report's
    EXPECT_GT(outcome.tally.cancelled_count, 0);
    EXPECT_EQ(outcome.tally.success_count + outcome.tally.failed_count + outcome.tally.cancelled_count, 30);
    for (const ReportRow& row : outcome.rows) {
        if (row.outcome == "失敗") {
            EXPECT_THAT(row.detail, HasSubstr("Input/output error")) << row.input_name;
        }
    }
    EXPECT_EQ(outcome.notice.title, "処理中断");
    EXPECT_THAT(outcome.report_line, StartsWith("\n\n【警告】CSVログの出力に失敗しました: "));
    ASSERT_TRUE(outcome.unwritten_report.has_value());
    EXPECT_THAT(outcome.unwritten_report->file_name, ::testing::MatchesRegex("copy_report_[0-9]{8}_[0-9]{6}\\.csv"));
    EXPECT_THAT(outcome.unwritten_report->content, StartsWith("\xEF\xBB\xBF【処理サマリー】\r\n"));
}

// A folder whose listing meets the outage is listed again once the share
// answers: its files are found, none turns silently into 未発見. However
// many folders the listers met the outage in, they are listed again
// together: the scan costs one wait, not one a folder.
TEST_F(ShareOutages, TheScanWaitsForTheShareOnceWhateverTheFolders) {
    for (const int folders : {5, 200}) {
        SCOPED_TRACE(folders);
        const std::string root = folder_ + "/src" + std::to_string(folders);
        std::string names;
        for (int folder = 0; folder < folders; ++folder) {
            const std::string name = "f" + std::to_string(folder) + ".txt";
            write_file(root + "/folder" + std::to_string(folder) + "/" + name, "f");
            names += name + "\n";
        }
        TempDir dest;
        Driver driver(share_, ENOTCONN, 300ms);
        driver.outage_at_scan = true;
        const RunOutcome outcome = run_copy({root, dest.path(), names, {}, {}}, nullptr, driver);
        EXPECT_EQ(outcome.tally, (RunTally{folders, folders, 0, 0}));
        // The blink, a wait of a quarter of a second, and the listings again.
        EXPECT_LT(driver.first_step - driver.began, 3s);
    }
}

// The report is what tells the user which names to send again: it waits
// for the share as a name does, after a cancel too.
TEST_F(ShareOutages, TheReportWaitsForTheShareAfterACancelToo) {
    for (const int cancel_at : {0, 3}) {
        SCOPED_TRACE(cancel_at);
        TempDir src;
        const std::string names = make_names(src, 5);
        Driver driver(share_, EIO, 1500ms);
        driver.outage_before_report = true;
        driver.cancel_at = cancel_at;
        const RunOutcome outcome = run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
        EXPECT_EQ(outcome.tally.success_count, cancel_at == 0 ? 5 : 3);
        EXPECT_FALSE(driver.waits.empty());
        EXPECT_THAT(outcome.report_line, StartsWith("\n\n【ログ出力完了】"));
        EXPECT_FALSE(outcome.unwritten_report.has_value());
        EXPECT_EQ(entries_starting(folder_, "copy_report_").size(), 1u);
        testing::wait_until_answering(share_);
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/*").c_str()), 0);
    }
}

// The share takes the report's request, and its reply is lost with the
// connection (the placeholder that takes the name was made, or the report
// was put in place): the next try finds what the lost one did, and the
// folder holds one report, whole.
TEST_F(ShareOutages, AReplyLostOnTheReportLeavesOneWholeReport) {
    for (const char* operation : {"create", "rename"}) {
        SCOPED_TRACE(operation);
        TempDir src;
        const std::string names = make_names(src, 3);
        Driver driver(share_, EIO, 0ms);
        testing::lose_reply(share_, operation, "copy_report_");
        const RunOutcome outcome = run_copy({src.path(), folder_, names, {}, {}}, nullptr, driver);
        EXPECT_THAT(outcome.report_line, StartsWith("\n\n【ログ出力完了】"));
        const std::vector<std::string> reports = entries_starting(folder_, "copy_report_");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(outcome.report_line, HasSubstr(reports[0]));
        EXPECT_THAT(read_file(folder_ + "/" + reports[0]), StartsWith("\xEF\xBB\xBF【処理サマリー】\r\n"));
        EXPECT_THAT(read_file(folder_ + "/" + reports[0]), HasSubstr("photo_2.txt"));
        EXPECT_THAT(entries_starting(folder_, ".orvanta-"), IsEmpty());
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'/*").c_str()), 0);
    }
}

// One bad file on a NAS, every other request answering: it fails with its
// own error once tried again, at once, and costs the run no wait.
TEST_F(ShareOutages, OneBadFileFailsWithItsOwnErrorAtOnce) {
    const std::string src = folder_ + "/src";
    std::string names;
    for (int i = 0; i < 30; ++i) {
        write_file(src + "/n" + std::to_string(i) + ".txt", "n");
        names += "n" + std::to_string(i) + ".txt\n";
    }
    TempDir dest;
    Driver driver(share_, EIO, 60000ms);
    const std::string bad = folder_.substr(share_.root.size()) + "/src/n7.txt";
    start_outage(share_, EIO, 60000ms, bad);
    const Clock::time_point start = Clock::now();
    const RunOutcome outcome = run_copy({src, dest.path(), names, {}, {}}, nullptr, driver);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(outcome.tally, (RunTally{30, 29, 1, 0}));
    EXPECT_EQ(outcome.rows[7].outcome, "失敗");
    EXPECT_THAT(outcome.rows[7].detail, HasSubstr("n7.txt: Input/output error"));
    EXPECT_THAT(driver.waits, IsEmpty());
    start_outage(share_, EIO, 0ms);
}

}  // namespace
}  // namespace orvanta
