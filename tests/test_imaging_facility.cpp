/*
 * Exercises the imaging facility from outside: it loads modules from real folders, runs copies
 * between temporary folders and checks the files, messages and processes that result. Photos are
 * reduced in child processes, so several tests read /proc to count those children, to find the one
 * holding a given photo open, or to kill one with a signal. Each test loads a facility of its own
 * before asking anything of it. The helper counts are exact and cover every live child of the test
 * process, so they also depend on helpers of earlier tests having ended.
 */
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <thread>
#include <gtest/gtest.h>

#include "app/imaging_facility.h"
#include "files/shared_bytes.h"
#include "run/copy_run.h"
#include "run/source_index.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::TempDir;
using testing::make_pattern;
using testing::read_bytes;
using testing::read_jpeg;
using testing::write_bytes;

// Hooks for runs that must go through to the end: steps are ignored and cancelling is never asked
// for. KillHelperAt builds on it and changes only the progress step.
class NoProgress : public RunHooks {
public:
    void progress_step(int, const std::string&) override {}
    bool cancel_requested() const override { return false; }
};

TEST(ImagingFacility, LoadsFromTheProgramsFolderOnlyWhereTheModuleIs) {
    ImagingFacility present;
    EXPECT_TRUE(present.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    TempDir empty;
    ImagingFacility missing;
    // A folder without the module makes load return false instead of throwing, and the reason
    // stays readable in failure() afterwards.
    EXPECT_FALSE(missing.load(QString::fromStdString(empty.path())));
    EXPECT_FALSE(missing.failure().isEmpty());
}

TEST(ImagingFacility, TheRemedyFitsWhyTheModuleIsAbsent) {
    TempDir empty;
    ImagingFacility missing;
    ASSERT_FALSE(missing.load(QString::fromStdString(empty.path())));
    EXPECT_EQ(missing.remedy().library, "libjpeg-turbo");
    EXPECT_EQ(missing.remedy().install_command, "sudo apt install orvanta-imaging");

    ImagingFacility broken;
    ASSERT_FALSE(broken.load(QStringLiteral(ORVANTA_BROKEN_MODULE_DIR)));
    // Here the module's folder has something to load, but loading fails. The remedy then names the
    // library that could not be found and installs the codec libraries, where the empty folder
    // above led to the package of the module itself.
    EXPECT_EQ(broken.remedy().library, "liborvanta_test_missing_codec.so");
    EXPECT_EQ(broken.remedy().install_command, "sudo apt install libjpeg62-turbo libpng16-16 libwebp7");
}

TEST(ImagingFacility, AModuleOfAnotherVersionCountsAsAbsent) {
    ImagingFacility old;
    EXPECT_FALSE(old.load(QStringLiteral(ORVANTA_OLD_MODULE_DIR)));
    // Only the start of the message is compared, so text may follow it. The program's number comes
    // from kImagingApiVersion and the test survives a change of it; the old module has to keep
    // reporting 0.
    EXPECT_TRUE(old.failure().startsWith(
        QStringLiteral("画像縮小モジュールの版が合いません（モジュール: 0、本体: %1）").arg(kImagingApiVersion)))
        << old.failure().toStdString();
}

TEST(ImagingFacility, ReducesPhotosThroughTheRealRun) {
    ImagingFacility facility;
    ASSERT_TRUE(facility.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    TempDir src, dest;
    write_bytes(src / "trip/a.jpg", testing::make_png(make_pattern(200, 100, 3)));  // a PNG under a photo's name
    write_bytes(src / "trip/photo.JPEG", testing::make_jpeg(make_pattern(400, 300, 3)));
    write_bytes(src / "photo.png", testing::make_png(make_pattern(20, 20, 3)));
    testing::write_file(src / "broken.jpg", "not an image");
    write_bytes(src / "top.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    const std::vector<std::uint8_t> png_bytes = read_bytes(src / "photo.png");

    NoProgress hooks;
    // The names carry no folder, though a.jpg and photo.JPEG lie in trip/: the scan of the source
    // has to find them there.
    const std::vector<std::string> names{"a.jpg", "photo.JPEG", "photo.png", "broken.jpg"};
    const RunOutcome run = handle_names(names, scan_source_directory(src.path()), dest.path(),
                                        {true, ResizeMode::percent, "５０"}, &facility, hooks);

    // Four names, three copied and one failed: broken.jpg has a photo's name but no image in it.
    // The full-width ５０ is accepted as 50 percent, and the row repeats it as it was typed.
    EXPECT_EQ(run.tally, (RunTally{4, 3, 1, 0}));
    EXPECT_EQ(run.rows[0].detail, "画像を縮小してコピーしました（指定値: ５０）");
    const testing::JpegFacts a = read_jpeg(read_bytes(dest / "a.jpg"));
    // Half of 200 x 100. Reading it as a JPEG also shows that the PNG under a photo's name was
    // written out as a JPEG.
    EXPECT_EQ(std::make_pair(a.width, a.height), std::make_pair(100, 50));
    const testing::JpegFacts photo = read_jpeg(read_bytes(dest / "photo.JPEG"));
    EXPECT_EQ(std::make_pair(photo.width, photo.height), std::make_pair(200, 150));
    // The name decides who is reduced: photo.png is copied byte for byte although the reduction is
    // on, while the PNG called a.jpg was reduced.
    EXPECT_EQ(read_bytes(dest / "photo.png"), png_bytes);
    EXPECT_THAT(run.rows[3].detail, ::testing::StartsWith("システムエラー: 画像として読み込めません"));

    // A bad value fails only the names that take the reduction.
    const RunOutcome bad_value = handle_names({"photo.png", "top.jpg"}, scan_source_directory(src.path()),
                                              dest.path(), {true, ResizeMode::pixel, "50.0"}, &facility, hooks);
    // photo.png is not reduced, so the value 50.0 is no obstacle to it; top.jpg needs the value
    // and fails on it.
    EXPECT_EQ(bad_value.rows[0].outcome, "成功");
    EXPECT_EQ(bad_value.rows[1].detail, "システムエラー: 縮小値には1以上の正の整数を指定してください。");

    // Source and destination the same folder: the photo found there fails and stays.
    const std::vector<std::uint8_t> top = read_bytes(src / "top.jpg");
    const RunOutcome same = handle_names({"top.jpg", "a.jpg"}, scan_source_directory(src.path()), src.path(),
                                         {true, ResizeMode::pixel, "32"}, &facility, hooks);
    // top.jpg lies directly in the source folder, so its target is the very file it would be read
    // from. a.jpg is found in trip/, so its target in the folder above is another file and it
    // succeeds.
    EXPECT_EQ(same.rows[0].outcome, "失敗");
    EXPECT_THAT(same.rows[0].detail, ::testing::HasSubstr("同じファイル"));
    EXPECT_EQ(read_bytes(src / "top.jpg"), top);
    EXPECT_EQ(same.rows[1].outcome, "成功");
    EXPECT_EQ(read_jpeg(read_bytes(src / "a.jpg")).width, 32);
}

// The helper process of this process that has path open, once it has; 0 if
// none does within a few seconds.
pid_t helper_reading(const std::string& path) {
    // 500 rounds with a pause of 10 ms make about five seconds, plus the time the scans take.
    for (int attempt = 0; attempt < 500; ++attempt) {
        for (const auto& process : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(process.path() / "stat");
            std::string pid, name, state, parent;
            // The first four fields of stat are the process number, its name, its state and its
            // parent's number. Entries of /proc that are no process have no such file to read, so
            // the extraction fails and they are skipped.
            if (!(stat >> pid >> name >> state >> parent) || parent != std::to_string(::getpid())) continue;
            std::error_code error;
            // A process can end between the two reads. With the error code given, a folder that
            // cannot be opened yields an empty loop instead of an exception that would end the
            // test.
            for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
                // The link holds the path as the kernel knows it, so the path asked for has to be
                // absolute and free of symbolic links to match. A descriptor closed in the
                // meantime gives an empty path, which matches nothing.
                if (std::filesystem::read_symlink(fd.path(), error) == path) return std::stoi(pid);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Kills the helper at work on one photo during the progress step of a name.
class KillHelperAt : public NoProgress {
public:
    KillHelperAt(int at, std::string photo) : at_(at), photo_(std::move(photo)) {}
    void progress_step(int idx, const std::string&) override {
        if (idx != at_) return;
        // This holds up the progress step until the helper has the photo open or the search gives
        // up; the helper, a process of its own, works on meanwhile.
        killed = helper_reading(photo_);
        // The check for 0 matters: kill with process number 0 signals the caller's whole process
        // group, which would take the test down too.
        if (killed != 0) ::kill(killed, SIGKILL);
    }
    pid_t killed = 0;

private:
    int at_;
    std::string photo_;
};

TEST(ImagingFacility, AHelperThatDiesCostsOneNameAndTheRunGoesOn) {
    ImagingFacility facility;
    ASSERT_TRUE(facility.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    TempDir src, dest;
    write_bytes(src / "a.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    // Twelve million pixels keep the helper busy long enough to be found with the file open; the
    // 64 x 48 photos could be done before the first look.
    write_bytes(src / "slow.jpg", testing::make_jpeg(make_pattern(4000, 3000, 3), {true, 95, {}, {}}));
    write_bytes(src / "b.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    testing::write_file(src / "c.txt", "c");

    // Step 2 is the second name in the list, slow.jpg, whose result is rows[1].
    KillHelperAt hooks(2, src / "slow.jpg");
    const RunOutcome run = run_copy({src.path(), dest.path(), "a.jpg\nslow.jpg\nb.jpg\nc.txt", {true, ResizeMode::percent, "50"}, {}},
                                    &facility, hooks);
    // Without a kill the expectations below would fail for a misleading reason, so the test stops
    // here.
    ASSERT_NE(hooks.killed, 0) << "the slow photo was done before its helper could be found";
    EXPECT_EQ(run.tally, (RunTally{4, 3, 1, 0}));
    EXPECT_EQ(run.rows[1].detail, "システムエラー: 画像の処理中に補助プロセスが異常終了しました（シグナル 9: KILL）");
    // Half of 64: the photo after the dead helper was still reduced.
    EXPECT_EQ(read_jpeg(read_bytes(dest / "b.jpg")).width, 32);
    EXPECT_THAT(run.report_line, ::testing::HasSubstr("【ログ出力完了】"));
    const std::vector<std::string> entries = testing::sorted_entries(dest.path());
    // Three copies and the report, nothing else: the photo whose helper died leaves neither a
    // partial nor a temporary file. The report sorts last because "c." comes before "co".
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 3),
              (std::vector<std::string>{"a.jpg", "b.jpg", "c.txt"}));
    EXPECT_TRUE(entries[3].starts_with("copy_report_"));
}

// The helper processes of this process, by their parent's number.
std::vector<pid_t> helpers_of_this_process() {
    std::vector<pid_t> helpers;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(process.path() / "stat");
        std::string pid, name, state, parent;
        // A killed child stays listed as a zombie (state Z) until its parent collects it. Leaving
        // those out makes a dead helper count as gone at once.
        if (stat >> pid >> name >> state >> parent && parent == std::to_string(::getpid()) && state != "Z") {
            helpers.push_back(std::stoi(pid));
        }
    }
    // The order is that of the directory listing, so callers comparing two lists sort them first.
    return helpers;
}

TEST(ImagingFacility, AHelperKilledWhileItWaitsIsReplacedAndThePhotoSucceeds) {
    ImagingFacility facility;
    ASSERT_TRUE(facility.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    TempDir src, dest;
    write_bytes(src / "a.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    write_bytes(src / "b.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    const ReductionSettings half{true, ResizeMode::percent, "50"};
    facility.prepare_image_resize(src / "a.jpg", dest / "a.jpg", half, 1).commit();

    // The helper kept for the next photo is killed (by a user's task
    // manager, say) while it waits.
    const std::vector<pid_t> kept = helpers_of_this_process();
    // Exactly one: the helper that did the first photo stays for the next one instead of ending
    // with it.
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(::kill(kept[0], SIGKILL), 0);
    // kill returns before the process is gone. Waiting for it makes sure the next photo meets a
    // dead helper, not one about to die.
    for (int attempt = 0; attempt < 500 && !helpers_of_this_process().empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The last photo of a run takes a second core in the helper.
    facility.prepare_image_resize(src / "b.jpg", dest / "b.jpg", half, 2).commit();
    // Unlike a death in the middle of a photo, which costs that name, this one goes unnoticed by
    // the caller.
    EXPECT_EQ(read_jpeg(read_bytes(dest / "b.jpg")).width, 32);
}

// Helpers started while the run scans its source take the first photos:
// none is started at the photo's turn.
TEST(ImagingFacility, HelpersStartedEarlyTakeTheFirstPhotos) {
    ImagingFacility facility;
    ASSERT_TRUE(facility.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    facility.start_early(2);
    // They start off the calling thread.
    for (int attempt = 0; attempt < 1000 && helpers_of_this_process().size() < 2; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<pid_t> early = helpers_of_this_process();
    ASSERT_EQ(early.size(), 2u);
    TempDir src, dest;
    write_bytes(src / "a.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    write_bytes(src / "b.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    const ReductionSettings half{true, ResizeMode::percent, "50"};
    facility.prepare_image_resize(src / "a.jpg", dest / "a.jpg", half, 1).commit();
    facility.prepare_image_resize(src / "b.jpg", dest / "b.jpg", half, 1).commit();
    EXPECT_EQ(read_jpeg(read_bytes(dest / "b.jpg")).width, 32);
    std::vector<pid_t> after = helpers_of_this_process();
    std::sort(after.begin(), after.end());
    std::vector<pid_t> expected = early;
    std::sort(expected.begin(), expected.end());
    // Comparing the process numbers, not just how many there are, also catches a helper that was
    // replaced by a new one.
    EXPECT_EQ(after, expected);
}

// Photos asked for while the helpers started early are still starting wait
// for them, each taking the first one up, instead of starting helpers of
// their own; the helpers of a run that is over end.
TEST(ImagingFacility, PhotosAskedBeforeTheHelpersAreUpTakeThoseBeingStarted) {
    ImagingFacility facility;
    ASSERT_TRUE(facility.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    TempDir src, dest;
    constexpr int kPhotos = 4;
    for (int i = 0; i < kPhotos; ++i) {
        write_bytes(src / ("p" + std::to_string(i) + ".jpg"), testing::make_jpeg(make_pattern(64, 48, 3)));
    }
    const ReductionSettings half{true, ResizeMode::percent, "50"};
    // No wait follows, unlike in the test above: the threads are meant to ask while the helpers
    // are still starting.
    facility.start_early(kPhotos);
    std::vector<std::thread> photos;
    for (int i = 0; i < kPhotos; ++i) {
        // i is captured by value because the loop goes on changing it; the rest can be captured by
        // reference since all threads are joined before those objects go.
        photos.emplace_back([&, i] {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            facility.prepare_image_resize(src / name, dest / name, half, 1).commit();
        });
    }
    for (std::thread& photo : photos) photo.join();
    for (int i = 0; i < kPhotos; ++i) {
        EXPECT_EQ(read_jpeg(read_bytes(dest / ("p" + std::to_string(i) + ".jpg"))).width, 32);
    }
    // If a photo had started a helper of its own there would be more than four.
    EXPECT_EQ(helpers_of_this_process().size(), static_cast<std::size_t>(kPhotos));
    facility.run_over();
    // Checked without a pause, so the helpers must have ended by the time run_over returns.
    EXPECT_THAT(helpers_of_this_process(), ::testing::IsEmpty());
}

// Once a run is over its helpers end, and the memory they kept for their
// next photo goes with them; the next run starts them again.
TEST(ImagingFacility, HelpersEndOnceARunIsOver) {
    ImagingFacility facility;
    ASSERT_TRUE(facility.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    TempDir src, dest;
    write_bytes(src / "a.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    write_bytes(src / "b.jpg", testing::make_jpeg(make_pattern(64, 48, 3)));
    NoProgress hooks;
    // The second round uses the same facility, so it shows that helpers can be started again after
    // the first were ended. run_over is not called here: the run has to end them itself.
    for (int run = 0; run < 2; ++run) {
        const RunOutcome outcome = run_copy({src.path(), dest.path(), "a.jpg\nb.jpg\n", {true, ResizeMode::percent, "50"}, {}},
                                            &facility, hooks);
        EXPECT_EQ(outcome.tally.success_count, 2) << outcome.rows[0].detail;
        EXPECT_THAT(helpers_of_this_process(), ::testing::IsEmpty());
    }
}

// A photo read ahead off a share reaches its helper in shared memory (its
// path names nothing: the helper never reads it); the reduced photo comes
// back in memory, the program writing it.
TEST(ImagingFacility, APhotoReadAheadIsReducedFromMemory) {
    ImagingFacility facility;
    ASSERT_TRUE(facility.load(QStringLiteral(ORVANTA_MODULE_DIR)));
    TempDir dest;
    const std::vector<std::uint8_t> photo = testing::make_jpeg(make_pattern(400, 300, 3));
    std::optional<SharedBytes> fetched = SharedBytes::create(photo.size());
    ASSERT_TRUE(fetched.has_value());
    std::copy(photo.begin(), photo.end(), fetched->bytes().begin());
    const ReductionSettings half{true, ResizeMode::percent, "50"};
    const std::string out = dest / "photo.jpg";
    // The shared memory is passed by pointer, so fetched has to stay alive until the photo is
    // committed. The source path lies in a folder that was never created, so reading it would
    // fail.
    facility.reduce_photo({dest / "nowhere/photo.jpg", out, &*fetched}, half, 2).commit();
    const testing::JpegFacts reduced = read_jpeg(read_bytes(out));
    EXPECT_EQ(std::make_pair(reduced.width, reduced.height), std::make_pair(200, 150));
}

}  // namespace
}  // namespace orvanta
