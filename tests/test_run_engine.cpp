// The run with its workers against the same names handled one after
// another, each name's work done at its own turn: the rows, their order,
// the files and their bytes must be the same.
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <map>

#include "imaging/reduce_image.h"
#include "files/paths.h"
#include "files/usable_cores.h"
#include "run/copy_run.h"
#include "run/name_pipeline.h"
#include "run/prepared_name.h"
#include "run/source_index.h"
#include "tests/support/direct_reducer.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::TempDir;
using testing::write_bytes;
using testing::write_file;

using testing::DirectReducer;

// Asks to cancel during the progress step of name cancel_at (never with 0).
class CancelAt : public RunHooks {
public:
    explicit CancelAt(int cancel_at) : cancel_at_(cancel_at) {}
    void progress_step(int idx, const std::string&) override {
        if (idx == cancel_at_) cancelled_ = true;
    }
    bool cancel_requested() const override { return cancelled_; }

private:
    int cancel_at_;
    bool cancelled_ = false;
};

// The reference: every name looked up, worked on and put in place at its
// own turn, nothing ahead.
RunOutcome one_at_a_time(const std::vector<std::string>& names, const SourceIndex& index, const std::string& dest,
                         const ReductionSettings& reduction, const ImageReducer* reducer, RunHooks& hooks) {
    const NameWork work{std::make_shared<const SourceIndex>(index), dest, reduction, reducer, examine_file_system(dest),
                        {}, nullptr};
    RunOutcome run;
    run.tally.total_files = static_cast<int>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (hooks.cancel_requested()) {
            ++run.tally.cancelled_count;
            run.rows.push_back(cancelled_row(names[i]));
            continue;
        }
        hooks.progress_step(static_cast<int>(i) + 1, names[i]);
        PreparedName prepared = prepare_name(names[i], work);
        if (!prepared.src_path) {
            ++run.tally.failed_count;
            run.rows.push_back(not_found_row(names[i]));
            continue;
        }
        try {
            if (!prepared.file) throw std::runtime_error(prepared.failure.sentence);
            prepared.file->commit();
            ++run.tally.success_count;
            run.rows.push_back(success_row(names[i], *prepared.src_path, prepared.detail));
        } catch (const std::exception& error) {
            ++run.tally.failed_count;
            run.rows.push_back(failure_row(names[i], *prepared.src_path, error.what()));
        }
    }
    return run;
}

// Every entry of a folder, hidden ones included, with its bytes and mode.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const std::string& name : testing::sorted_entries(folder)) {
        struct stat status {};
        ::lstat((folder + "/" + name).c_str(), &status);
        std::string what = std::to_string(status.st_mode) + ":";
        if (S_ISREG(status.st_mode)) what += testing::read_file(folder + "/" + name);
        entries[name] = what;
    }
    return entries;
}

struct EngineCase {
    const char* label;
    // Lays out the trees under root; returns the names to enter.
    std::function<std::vector<std::string>(const std::string& root)> build;
    bool same_folder = false;
    bool reduce = false;
    int cancel_at = 0;
};

void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.label; }

std::vector<std::uint8_t> photo(int width, int height, int orientation, std::uint32_t seed) {
    testing::JpegOptions options;
    if (orientation != 0) options.exif = testing::make_exif(orientation);
    return testing::make_jpeg(testing::make_pattern(width, height, 3, seed), options);
}

std::vector<std::string> plain_tree(const std::string& root) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "file" + std::to_string(i) + (i % 3 == 0 ? ".jpg" : ".dat");
        write_file(root + "/src/d" + std::to_string(i % 5) + "/" + name, std::string(100 + i * 997, char('a' + i % 26)));
        ::chmod((root + "/src/d" + std::to_string(i % 5) + "/" + name).c_str(), i % 2 ? 0600 : 0755);
        names.push_back(name);
    }
    testing::make_dirs(root + "/dest");
    return names;
}

std::vector<std::string> photo_tree(const std::string& root) {
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "P" + std::to_string(i) + (i % 2 ? ".JPG" : ".jpeg");
        write_bytes(root + "/src/day/" + name, photo(300 + i * 17, 200 + i * 9, i % 4 == 1 ? 6 : 0, i + 1));
        names.push_back(name);
        names.push_back("note" + std::to_string(i) + ".txt");
        write_file(root + "/src/day/note" + std::to_string(i) + ".txt", "note " + std::to_string(i));
    }
    testing::make_dirs(root + "/dest");
    return names;
}

const EngineCase kCases[] = {
    {"plain", plain_tree},
    {"photos", photo_tree, false, true},
    {"duplicates, and a later name reading what an earlier one wrote",
     [](const std::string& root) {
         write_file(root + "/src/a.txt", "new a");
         write_file(root + "/dest/a.txt", "old a");
         // A link in the source tree to the destination's a.txt: read after
         // a.txt is replaced, it gives the new bytes.
         ::symlink((root + "/dest/a.txt").c_str(), (root + "/src/via_link.txt").c_str());
         write_file(root + "/src/b.txt", "b");
         return std::vector<std::string>{"b.txt", "a.txt", "b.txt", "via_link.txt", "a.txt", "via_link.txt"};
     }},
    {"same folder",
     [](const std::string& root) {
         write_file(root + "/src/top.jpg", "top");
         write_file(root + "/src/sub/low.jpg", "low");
         write_file(root + "/src/sub/deeper/top2.txt", "two");
         return std::vector<std::string>{"top.jpg", "low.jpg", "top2.txt", "low.jpg"};
     },
     true},
    {"failing names amid good ones",
     [](const std::string& root) {
         std::vector<std::string> names;
         for (int i = 0; i < 6; ++i) {
             write_bytes(root + "/src/good" + std::to_string(i) + ".jpg", photo(120, 90, 0, i + 10));
             names.push_back("good" + std::to_string(i) + ".jpg");
             if (i == 2) names.push_back("missing.jpg");
             if (i == 3) names.push_back("broken.jpg");
             if (i == 4) names.push_back("pipe.jpg");
         }
         write_file(root + "/src/broken.jpg", "not a photo");
         ::mkfifo((root + "/src/pipe.jpg").c_str(), 0644);
         testing::make_dirs(root + "/dest");
         return names;
     },
     false, true},
    {"cancel at name 7 of 40", plain_tree, false, false, 7},
    {"cancel at name 3 of 16, photos", photo_tree, false, true, 3},
};

class RunEngine : public ::testing::TestWithParam<EngineCase> {};

TEST_P(RunEngine, GivesWhatOneNameAfterAnotherGives) {
    const EngineCase& c = GetParam();
    DirectReducer reducer;
    const ReductionSettings reduction{c.reduce, ResizeMode::pixel, "64"};
    struct Result {
        RunOutcome run;
        std::map<std::string, std::string> dest;
    };
    const auto run_once = [&](const std::function<RunOutcome(const std::vector<std::string>&, const SourceIndex&,
                                                             const std::string&, RunHooks&)>& run) {
        TempDir root;
        const std::vector<std::string> names = c.build(root.path());
        const std::string src = root / "src";
        const std::string dest = c.same_folder ? src : root / "dest";
        CancelAt hooks(c.cancel_at);
        Result result{run(names, scan_source_directory(src), dest, hooks), snapshot(dest)};
        // The rows name the temporary folder; compare them relative to it.
        for (ReportRow& row : result.run.rows) {
            for (std::string* field : {&row.source_path, &row.detail}) {
                for (std::size_t at; (at = field->find(root.path())) != std::string::npos;) field->replace(at, root.path().size(), "ROOT");
            }
        }
        return result;
    };
    const Result reference = run_once([&](auto& names, auto& index, auto& dest, RunHooks& hooks) {
        return one_at_a_time(names, index, dest, reduction, &reducer, hooks);
    });
    for (const unsigned workers : {1u, 2u, 4u, 16u}) {
        const Result engine = run_once([&](auto& names, auto& index, auto& dest, RunHooks& hooks) {
            return handle_names(names, index, dest, reduction, &reducer, hooks, workers);
        });
        EXPECT_EQ(engine.run.rows, reference.run.rows) << workers << " workers";
        EXPECT_EQ(engine.run.tally, reference.run.tally) << workers << " workers";
        EXPECT_EQ(engine.dest, reference.dest) << workers << " workers";
    }
    if (c.cancel_at > 0) {
        EXPECT_EQ(reference.run.tally.cancelled_count, reference.run.tally.total_files - c.cancel_at);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEngine, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char ch : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Holds the first photo until the second has been started by another
// worker, or until a few seconds have passed; says which.
class WaitForSecondPhoto : public ImageReducer {
public:
    PreparedFile prepare_image_resize(const std::string&, const std::string& dest_path, const ReductionSettings&,
                                      unsigned) const override {
        std::unique_lock lock(mutex_);
        if (base_name(dest_path) == "first.jpg") {
            second_started_ahead =
                changed_.wait_for(lock, std::chrono::seconds(10), [this] { return second_started_; });
        } else {
            second_started_ = true;
            changed_.notify_all();
        }
        PendingFile file(dest_path);
        file.write_all("jpeg", 4);
        return file.finish(std::nullopt);
    }
    mutable bool second_started_ahead = false;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool second_started_ = false;
};

TEST(RunEngine, AFailedPlainCopyHoldsNoRoomInTheLookahead) {
    if (usable_cores() < 2) GTEST_SKIP() << "two photos at once need two cores the run may use";
    // The destination lies inside the source tree, and its big.bin is the
    // one found: copying it onto itself fails at once. Nothing of it waits
    // on disk, so the workers run on ahead past it.
    TempDir src;
    const std::string dest = src / "dest";
    write_file(dest + "/big.bin", "");
    ASSERT_EQ(::truncate((dest + "/big.bin").c_str(), std::int64_t{2} * kLookaheadDiskBytes), 0);  // sparse
    write_bytes(src / "first.jpg", testing::make_jpeg(testing::make_pattern(16, 16, 3)));
    write_bytes(src / "second.jpg", testing::make_jpeg(testing::make_pattern(16, 16, 3)));
    WaitForSecondPhoto reducer;
    CancelAt hooks(0);
    const RunOutcome run = handle_names({"first.jpg", "big.bin", "second.jpg"}, scan_source_directory(src.path()), dest,
                                        {true, ResizeMode::percent, "50"}, &reducer, hooks, 2);
    EXPECT_TRUE(reducer.second_started_ahead);
    EXPECT_EQ(run.tally, (RunTally{3, 2, 1, 0}));
    EXPECT_EQ(run.rows[1].outcome, "失敗");
}


// Reduces photos as the module would, and watches again.jpg: tells the test
// when it was first prepared, and holds its second preparation (the one at
// its turn) until the run's thread has kept the window drawn meanwhile.
class WatchTheRedo : public ImageReducer {
public:
    PreparedFile prepare_image_resize(const std::string& src, const std::string& dest,
                                      const ReductionSettings& reduction, unsigned cores) const override {
        if (base_name(dest) == "again.jpg") {
            std::unique_lock lock(mutex_);
            if (++again_calls_ == 1) {
                changed_.notify_all();
            } else {
                redo_thread = std::this_thread::get_id();
                redo_under_way_ = true;
                window_drawn_during_redo =
                    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waits_during_redo_ > 0; });
                redo_under_way_ = false;
            }
        }
        return DirectReducer().prepare_image_resize(src, dest, reduction, cores);
    }
    void wait_for_first_preparation() const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return again_calls_ > 0; });
    }
    // The run's thread kept the window drawn; true when a redo was under way.
    bool window_waited() const {
        std::lock_guard lock(mutex_);
        if (redo_under_way_) ++waits_during_redo_;
        changed_.notify_all();
        return redo_under_way_;
    }
    mutable std::thread::id redo_thread;
    mutable bool window_drawn_during_redo = false;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int again_calls_ = 0;
    mutable bool redo_under_way_ = false;
    mutable int waits_during_redo_ = 0;
};

// The window's hooks as they behave: a click made while the run waits is
// queued, and handled in the next progress step's pump.
class ClickDuringTheRedo : public RunHooks {
public:
    explicit ClickDuringTheRedo(const WatchTheRedo& reducer) : reducer_(reducer) {}
    void progress_step(int idx, const std::string&) override {
        // pic.jpg's turn comes only once again.jpg was prepared ahead.
        if (idx == 1) reducer_.wait_for_first_preparation();
        cancelled_ = cancelled_ || click_queued_;
    }
    bool cancel_requested() const override { return cancelled_; }
    void waiting() override {
        if (reducer_.window_waited()) click_queued_ = true;
    }

private:
    const WatchTheRedo& reducer_;
    bool click_queued_ = false;
    bool cancelled_ = false;
};

TEST(RunEngine, ANameDoneAgainAtItsTurnIsDoneOnAWorkerWhileTheWindowIsDrawn) {
    // again.jpg leads to the destination's pic.jpg: prepared ahead from the
    // old file, then done again at its turn, after pic.jpg replaced it.
    TempDir root;
    const std::string dest = root / "dest";
    write_bytes(dest + "/pic.jpg", photo(90, 60, 0, 1));
    write_bytes(root / "src/pic.jpg", photo(300, 200, 6, 2));
    ASSERT_EQ(::symlink((dest + "/pic.jpg").c_str(), (root / "src/again.jpg").c_str()), 0);
    write_file(root / "src/after.txt", "after");
    write_file(root / "src/last.txt", "last");
    WatchTheRedo reducer;
    ClickDuringTheRedo hooks(reducer);
    const RunOutcome run = handle_names({"pic.jpg", "again.jpg", "after.txt", "last.txt"},
                                        scan_source_directory(root / "src"), dest, {true, ResizeMode::pixel, "64"},
                                        &reducer, hooks, 2);

    EXPECT_TRUE(reducer.window_drawn_during_redo);
    EXPECT_NE(reducer.redo_thread, std::this_thread::get_id());
    // The redo read what pic.jpg's commit put there (upright 42 x 64), not
    // the old file (64 x 43).
    const testing::JpegFacts again = testing::read_jpeg(testing::read_bytes(dest + "/again.jpg"));
    EXPECT_EQ(std::pair(again.width, again.height), std::pair(42, 64));
    // The click made during the redo is handled at the next name's step:
    // that name is still handled, the rest cancelled.
    EXPECT_EQ(run.tally, (RunTally{4, 3, 0, 1}));
    EXPECT_EQ(run.rows[2].outcome, "成功");
    EXPECT_EQ(run.rows[3].outcome, "中断");
}

}  // namespace
}  // namespace orvanta
