// Onto a share, commits are in flight together; whatever comes back, the
// rows and the files are those of one name after another. The shares here
// are the slow file system over a FAT32 image (case-insensitive, 1 ms a
// request) and over a plain folder (2 ms), set up by with_media.sh.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "run/copy_run.h"
#include "run/source_index.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

std::size_t temporaries_in(const std::string& folder) {
    std::size_t count = 0;
    for (const std::string& entry : testing::sorted_entries(folder)) count += entry.starts_with(".orvanta-") ? 1 : 0;
    return count;
}

// At the first name's step, once every name is prepared (each waiting under
// a temporary name in the destination), changes a file: the name reading
// it comes back to be done again at its commit.
class ChangeOnceAllArePrepared : public RunHooks {
public:
    ChangeOnceAllArePrepared(std::string dest, std::size_t names, std::string file, std::string content)
        : dest_(std::move(dest)), names_(names), file_(std::move(file)), content_(std::move(content)) {}

    void progress_step(int idx, const std::string&) override {
        if (idx != 1) return;
        for (int i = 0; i < 2000 && temporaries_in(dest_) < names_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        prepared_first = temporaries_in(dest_) == names_;
        write_file(file_, content_);
    }
    bool cancel_requested() const override { return false; }

    bool prepared_first = false;

private:
    std::string dest_;
    std::size_t names_;
    std::string file_;
    std::string content_;
};

class ShareOrder : public ::testing::Test {
protected:
    // A folder of the test's own on the share: whether it is mounted.
    bool use_share(const char* variable) {
        const char* share = std::getenv(variable);
        if (share == nullptr) return false;
        dest_ = std::string(share) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        testing::make_dirs(dest_);
        return true;
    }
    void TearDown() override {
        if (!dest_.empty()) {
            ASSERT_EQ(std::system(("rm -rf '" + dest_ + "'").c_str()), 0);
        }
    }
    std::string dest_;
};

// X.txt comes back to be done again (its source changed after it was
// prepared) while x.txt, the same file on this share, waits behind it: X.txt
// lands first, x.txt then finds it, as one name after another gives.
TEST_F(ShareOrder, ANameDoneAgainLandsBeforeALaterSpellingOfIt) {
    if (!use_share("ORVANTA_SLOW_CASELESS_MEDIA")) GTEST_SKIP() << "no ORVANTA_SLOW_CASELESS_MEDIA mounted (run by with_media.sh)";
    TempDir src;
    write_file(src / "a.txt", "a");
    write_file(src / "X.txt", "X, as prepared");
    write_file(src / "sub/x.txt", "x");
    ChangeOnceAllArePrepared hooks(dest_, 3, src / "X.txt", "X, as changed before its turn");
    const RunOutcome outcome =
        handle_names({"a.txt", "X.txt", "x.txt"}, scan_source_directory(src.path()), dest_, {}, nullptr, hooks);

    ASSERT_TRUE(hooks.prepared_first);
    ASSERT_EQ(outcome.rows.size(), 3u);
    EXPECT_EQ(outcome.rows[0].outcome, "成功");
    EXPECT_EQ(outcome.rows[1].outcome, "成功") << outcome.rows[1].detail;
    EXPECT_EQ(outcome.rows[2].outcome, "失敗");
    EXPECT_EQ(outcome.rows[2].detail,
              "システムエラー: 大文字・小文字だけが異なる同名のファイルを、この実行で既にコピーしています: X.txt");
    EXPECT_EQ(read_file(dest_ + "/X.txt"), "X, as changed before its turn");
    EXPECT_EQ(temporaries_in(dest_), 0u);
}

// again.txt is a link to the destination's pic.txt, which the earlier name
// pic.txt replaces: its copy holds the new pic.txt. On this share (which
// tells cases apart) PIC.TXT and Pic.txt are files of their own, whose
// commits pic.txt waits behind, as their spellings might be one file
// elsewhere; again.txt's commit, of another spelling, is in flight
// meanwhile, and must still see pic.txt landed.
TEST_F(ShareOrder, ALaterNameReadsWhatAnEarlierNamePutInPlace) {
    if (!use_share("ORVANTA_NAS_MEDIA")) GTEST_SKIP() << "no ORVANTA_NAS_MEDIA mounted (run by with_media.sh)";
    TempDir src;
    write_file(src / "PIC.TXT", "one");
    write_file(src / "a/Pic.txt", "two");
    write_file(src / "b/pic.txt", "the new picture, somewhat longer");
    ASSERT_EQ(::symlink((dest_ + "/pic.txt").c_str(), (src / "again.txt").c_str()), 0);
    for (int round = 0; round < 3; ++round) {
        write_file(dest_ + "/pic.txt", "the old picture");
        class NoCancel : public RunHooks {
        public:
            void progress_step(int, const std::string&) override {}
            bool cancel_requested() const override { return false; }
        } hooks;
        const RunOutcome outcome = handle_names({"PIC.TXT", "Pic.txt", "pic.txt", "again.txt"},
                                                scan_source_directory(src.path()), dest_, {}, nullptr, hooks);
        EXPECT_EQ(outcome.tally, (RunTally{4, 4, 0, 0}));
        EXPECT_EQ(read_file(dest_ + "/again.txt"), "the new picture, somewhat longer") << "round " << round;
    }
}

// A cancel during the step of name 30, with commits in flight: every name
// issued before it lands and keeps its row, name 30 too; the rest are
// cancelled rows, with no file and no temporary left.
TEST_F(ShareOrder, ACancelLetsTheCommitsInFlightLandAndNoMore) {
    if (!use_share("ORVANTA_NAS_MEDIA")) GTEST_SKIP() << "no ORVANTA_NAS_MEDIA mounted (run by with_media.sh)";
    TempDir src;
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        names.push_back("c" + std::to_string(i) + ".txt");
        write_file(src / names.back(), names.back());
    }
    class CancelAt30 : public RunHooks {
    public:
        void progress_step(int idx, const std::string&) override { cancelled_ = cancelled_ || idx == 30; }
        bool cancel_requested() const override { return cancelled_; }

    private:
        bool cancelled_ = false;
    } hooks;
    const RunOutcome outcome = handle_names(names, scan_source_directory(src.path()), dest_, {}, nullptr, hooks);
    EXPECT_EQ(outcome.tally, (RunTally{100, 30, 0, 70}));
    std::vector<std::string> expected(names.begin(), names.begin() + 30);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::sorted_entries(dest_), expected);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(outcome.rows[i].outcome, i < 30 ? "成功" : "中断") << names[i];
}

// The share holds commits and the user cancels once the window says it
// waits, while later names wait for room behind them: every row says what
// became of its name, and the counts are those of the rows: names whose
// commits landed are copied, the names in flight fail, not known to have
// landed, the name waiting for room fails, not placed, and the rest are
// cancelled. (On this share a held rename holds its folder, so the commits
// after it wait too.)
TEST_F(ShareOrder, ACancelWhileTheShareHoldsCommitsGivesEachNameItsOwnRow) {
    if (!use_share("ORVANTA_NAS_MEDIA")) GTEST_SKIP() << "no ORVANTA_NAS_MEDIA mounted (run by with_media.sh)";
    const char* gate = std::getenv("ORVANTA_NAS_GATE");
    ASSERT_NE(gate, nullptr);
    for (const std::string held : {"rename", "rename c3.txt"}) {
        SCOPED_TRACE(held);
        TempDir src;
        std::vector<std::string> names;
        for (int i = 0; i < 60; ++i) {
            names.push_back("c" + std::to_string(i) + ".txt");
            write_file(src / names.back(), names.back());
        }
        // Every name prepared before the first commit goes, so that names
        // wait for room behind the held ones.
        class CancelWhenTold : public RunHooks {
        public:
            CancelWhenTold(std::string dest, std::size_t names) : dest_(std::move(dest)), names_(names) {}
            void progress_step(int idx, const std::string&) override {
                for (int i = 0; idx == 1 && i < 100 && temporaries_in(dest_) < names_; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            bool cancel_requested() const override { return cancelled_; }
            void waiting_for_share(std::chrono::seconds) override { cancelled_ = true; }

        private:
            std::string dest_;
            std::size_t names_;
            bool cancelled_ = false;
        } hooks(dest_, names.size());
        write_file(gate, held);
        const RunOutcome outcome = handle_names(names, scan_source_directory(src.path()), dest_, {}, nullptr, hooks);
        ::unlink(gate);
        ASSERT_TRUE(hooks.cancel_requested());
        ASSERT_EQ(outcome.rows.size(), names.size());
        // The held renames go on once the share answers; their files land
        // or not, and no temporary stays.
        for (int i = 0; i < 100 && temporaries_in(dest_) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(temporaries_in(dest_), 0u);

        RunTally counted{static_cast<int>(names.size()), 0, 0, 0};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const ReportRow& row = outcome.rows[i];
            const bool there = ::access((dest_ + "/" + names[i]).c_str(), F_OK) == 0;
            if (row.outcome == "成功") {
                ++counted.success_count;
                EXPECT_EQ(read_file(dest_ + "/" + names[i]), names[i]);
            } else if (row.outcome == "失敗") {
                ++counted.failed_count;
                EXPECT_TRUE(row.detail.starts_with("システムエラー: 共有フォルダーが応答しないまま中断しました（"))
                    << names[i] << ": " << row.detail;
                if (row.detail.ends_with("置かれていません）")) {
                    EXPECT_FALSE(there) << names[i];
                }
            } else {
                ++counted.cancelled_count;
                EXPECT_EQ(row.outcome, "中断") << names[i];
                EXPECT_FALSE(there) << names[i];
            }
        }
        EXPECT_EQ(outcome.tally, counted);
        // Commits in flight start in any order: with one rename held, the
        // names beside it may land first or wait behind it; with every one
        // held, none lands.
        EXPECT_EQ(outcome.rows[held == "rename" ? 0 : 3].outcome, "失敗");
        if (held == "rename") {
            EXPECT_EQ(counted.success_count, 0);
        }
        EXPECT_GT(counted.cancelled_count, 0);
        ASSERT_EQ(std::system(("rm -rf '" + dest_ + "'/*").c_str()), 0);
    }
}

}  // namespace
}  // namespace orvanta
