// A share that goes away in the middle of a run, as a NAS restarting its
// service or Wi-Fi dropping does: the slow file system set up by
// with_media.sh fails every request, for a chosen time, with a chosen
// error. A blink costs no name; past the run's patience, names fail saying
// the share stopped answering, the rest at once; a cancel ends the wait.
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
#include "tests/support/outage_rows.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// The share and the file that starts its outages.
struct OutageShare {
    std::string root;
    std::string control;
};

std::optional<OutageShare> outage_share() {
    const char* root = std::getenv("ORVANTA_OUTAGE_MEDIA");
    const char* control = std::getenv("ORVANTA_OUTAGE_CONTROL");
    if (root == nullptr || control == nullptr) return std::nullopt;
    return OutageShare{root, control};
}

// From the next request on, every request fails with error for length.
void start_outage(const OutageShare& share, int error, std::chrono::milliseconds length) {
    const std::string partial = share.control + ".partial";
    write_file(partial, std::to_string(error) + " " + std::to_string(length.count()));
    ASSERT_EQ(std::rename(partial.c_str(), share.control.c_str()), 0);
}

// Until the share answers again, so that what follows finds it there.
void wait_until_answering(const OutageShare& share) {
    struct stat status {};
    for (int i = 0; i < 600 && ::stat(share.root.c_str(), &status) != 0; ++i) std::this_thread::sleep_for(100ms);
}

std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& entry : testing::sorted_entries(folder)) {
        if (entry.starts_with(".orvanta-")) found.push_back(entry);
    }
    return found;
}

std::vector<std::string> reports(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& entry : testing::sorted_entries(folder)) {
        if (entry.starts_with("copy_report_")) found.push_back(entry);
    }
    return found;
}

// Drives a run: starts an outage at a name's step (or once every name has
// its row, before the report), notes the waits the window would show, and
// cancels at the first when asked.
class Driver : public RunHooks {
public:
    Driver(const OutageShare& share, int error, std::chrono::milliseconds length)
        : share_(share), error_(error), length_(length) {}

    int outage_at = 0;                // the name's position from 1; 0 for none
    bool outage_before_report = false;
    bool cancel_at_first_wait = false;
    SharePatience patience;
    std::vector<std::chrono::seconds> waits;  // how long the share had been away, at each
    int backs = 0;
    std::vector<std::string> shown;

    void progress_step(int idx, const std::string& name) override {
        shown.push_back(name);
        if (idx == outage_at) start_outage(share_, error_, length_);
    }
    bool cancel_requested() const override { return cancelled_; }
    void waiting_for_share(std::chrono::seconds away) override {
        waits.push_back(away);
        if (cancel_at_first_wait) cancelled_ = true;
    }
    void share_back() override { ++backs; }
    void names_done() override {
        if (outage_before_report) start_outage(share_, error_, length_);
    }
    SharePatience share_patience() const override { return patience; }

private:
    OutageShare share_;
    int error_;
    std::chrono::milliseconds length_;
    bool cancelled_ = false;
};

class ShareOutages : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = outage_share();
        if (!found) GTEST_SKIP() << "no share with outages mounted (run by with_media.sh)";
        share_ = *found;
        wait_until_answering(share_);
        dest_ = share_.root + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        testing::make_dirs(dest_);
    }
    void TearDown() override {
        if (share_.root.empty()) return;
        wait_until_answering(share_);
        ASSERT_EQ(std::system(("rm -rf '" + dest_ + "'").c_str()), 0);
    }

    // count names in src, each file holding its own name.
    std::string make_names(const TempDir& src, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            const std::string name = "photo_" + std::to_string(i) + ".txt";
            write_file(src / name, name + std::string(static_cast<std::size_t>(i) * 37, 'x'));
            text += name + "\n";
        }
        return text;
    }

    OutageShare share_;
    std::string dest_;
};

// The server's connection dropped for 1.5 s at name 60 of 200: every name
// arrives, the rows are those of one name after another, one report.
TEST_F(ShareOutages, ABlinkCostsNoName) {
    TempDir src;
    const std::string names = make_names(src, 200);
    Driver driver(share_, EIO, 1500ms);
    driver.outage_at = 60;
    const RunOutcome outcome = run_copy({src.path(), dest_, names, {}, {}}, nullptr, driver);

    EXPECT_EQ(outcome.tally, (RunTally{200, 200, 0, 0}));
    ASSERT_EQ(outcome.rows.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        const std::string name = "photo_" + std::to_string(i) + ".txt";
        EXPECT_EQ(outcome.rows[i].input_name, name);
        EXPECT_EQ(outcome.rows[i].outcome, "成功") << name << ": " << outcome.rows[i].detail;
    }
    for (int i = 0; i < 200; i += 13) {
        const std::string name = "photo_" + std::to_string(i) + ".txt";
        EXPECT_EQ(read_file(dest_ + "/" + name), read_file(src / name)) << name;
    }
    EXPECT_FALSE(driver.waits.empty());  // the window said it waited
    EXPECT_GE(driver.backs, 1);
    EXPECT_THAT(outcome.report_line, StartsWith("\n\n【ログ出力完了】"));
    EXPECT_EQ(reports(dest_).size(), 1u);
    EXPECT_THAT(temporaries(dest_), ::testing::IsEmpty());
}

// Past the run's patience (2 s here) the name fails saying the share
// stopped answering; the names after it try once each, without waiting,
// and fail the same way while it stays away, and so does the report. Which
// name meets the outage first depends on the commits then in flight: those
// may land in any order, so before the outage's own name a row may still
// say 成功; from that name on, none can.
TEST_F(ShareOutages, PastThePatienceNamesFailSayingSoAndTheRestAtOnce) {
    TempDir src;
    const std::string names = make_names(src, 40);
    Driver driver(share_, EIO, 6000ms);
    driver.outage_at = 10;
    driver.patience = {50ms, 400ms, 2s};
    const RunOutcome outcome = run_copy({src.path(), dest_, names, {}, {}}, nullptr, driver);

    ASSERT_EQ(outcome.rows.size(), 40u);
    const std::vector<ReportRow> taken = testing::rows_past_the_patience(outcome.rows, driver.outage_at);
    ASSERT_FALSE(taken.empty());
    for (const ReportRow& row : taken) {
        EXPECT_EQ(row.outcome, "失敗") << row.input_name;
        EXPECT_THAT(row.detail, MatchesRegex("システムエラー: 共有フォルダーが [0-9]+ 秒以上応答しません: " + dest_ + "/" +
                                             row.input_name + "(\\..*)?: Input/output error"));
    }
    EXPECT_THAT(taken.front().detail, HasSubstr("共有フォルダーが 2 秒以上応答しません"));
    // Only the first waited: none waited past the patience.
    ASSERT_FALSE(driver.waits.empty());
    EXPECT_LE(*std::max_element(driver.waits.begin(), driver.waits.end()), 2s);
    EXPECT_THAT(outcome.report_line, StartsWith("\n\n【警告】CSVログの出力に失敗しました: 共有フォルダーが "));
}

// A cancel while the run waits ends the wait at the window's first pump: the
// name waited for fails with what it met, the names after it are cancelled.
TEST_F(ShareOutages, ACancelEndsTheWaitAtOnce) {
    TempDir src;
    const std::string names = make_names(src, 30);
    Driver driver(share_, EIO, 4000ms);
    driver.outage_at = 5;
    driver.cancel_at_first_wait = true;
    const RunOutcome outcome = run_copy({src.path(), dest_, names, {}, {}}, nullptr, driver);

    EXPECT_EQ(driver.waits.size(), 1u);
    EXPECT_GT(outcome.tally.cancelled_count, 0);
    EXPECT_EQ(outcome.tally.success_count + outcome.tally.failed_count + outcome.tally.cancelled_count, 30);
    for (const ReportRow& row : outcome.rows) {
        if (row.outcome == "失敗") {
            EXPECT_THAT(row.detail, HasSubstr("Input/output error")) << row.input_name;
        }
    }
    EXPECT_EQ(outcome.notice.title, "処理中断");
}

// A folder whose listing meets the outage is listed again once the share
// answers: its files are found, none turns silently into 未発見.
TEST_F(ShareOutages, TheScanWaitsForTheShare) {
    for (int folder = 0; folder < 5; ++folder) {
        for (int i = 0; i < 4; ++i) {
            write_file(dest_ + "/src/folder" + std::to_string(folder) + "/f" + std::to_string(folder * 4 + i) + ".txt", "f");
        }
    }
    std::string names;
    for (int i = 0; i < 20; ++i) names += "f" + std::to_string(i) + ".txt\n";
    TempDir dest;
    Driver driver(share_, ENOTCONN, 1000ms);
    start_outage(share_, ENOTCONN, 1000ms);
    const RunOutcome outcome = run_copy({dest_ + "/src", dest.path(), names, {}, {}}, nullptr, driver);
    EXPECT_EQ(outcome.tally, (RunTally{20, 20, 0, 0}));
    EXPECT_FALSE(driver.waits.empty());
}

// Past the patience, a folder the scan could not list is said to be: a
// name not found may be in it.
TEST_F(ShareOutages, AFolderNotListedPastThePatienceIsSaidToBe) {
    write_file(dest_ + "/src/there.txt", "t");
    TempDir dest;
    Driver driver(share_, ENOTCONN, 3000ms);
    driver.patience = {50ms, 400ms, 1s};
    start_outage(share_, ENOTCONN, 3000ms);
    const RunOutcome outcome = run_copy({dest_ + "/src", dest.path(), "there.txt\n", {}, {}}, nullptr, driver);
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_EQ(outcome.rows[0].search_result, "未発見");
    EXPECT_EQ(outcome.rows[0].outcome, "失敗");
    EXPECT_THAT(outcome.rows[0].detail,
                StartsWith("システムエラー: 見つかりませんでしたが、検索できなかったフォルダーがあります（共有フォルダーが 1 "
                           "秒以上応答しません: " + dest_ + "/src: "));
}

// The report is what tells the user which names to send again: it waits
// for the share as a name does.
TEST_F(ShareOutages, TheReportWaitsForTheShare) {
    TempDir src;
    const std::string names = make_names(src, 5);
    Driver driver(share_, EIO, 1500ms);
    driver.outage_before_report = true;
    const RunOutcome outcome = run_copy({src.path(), dest_, names, {}, {}}, nullptr, driver);
    EXPECT_EQ(outcome.tally, (RunTally{5, 5, 0, 0}));
    EXPECT_FALSE(driver.waits.empty());
    EXPECT_THAT(outcome.report_line, StartsWith("\n\n【ログ出力完了】"));
    EXPECT_EQ(reports(dest_).size(), 1u);
}

}  // namespace
}  // namespace orvanta
