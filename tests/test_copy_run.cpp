/*
 * Runs the copying of named files on real temporary folders and checks the rows, counts, progress
 * steps and files that come out. The HandleNames tests go through run_names, which scans the
 * source and passes the index to handle_names; the RunCopy tests enter one level higher, with the
 * file names as one text, and one test drives NamePipeline directly. Hooks steer a run by
 * recording its steps and asking to cancel, and a reducer notes its calls instead of resizing.
 * RunTally reads total, copied, failed, cancelled, so {5, 2, 0, 3} is five names with three
 * cancelled.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "files/paths.h"
#include "files/system_errors.h"
#include "run/copy_run.h"
#include "run/name_pipeline.h"
#include "run/source_index.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Records progress steps; asks to cancel during the step of name cancel_at.
class ScriptedHooks : public RunHooks {
public:
    // Steps count from 1, so the default 0 matches no step and the run is not cancelled.
    explicit ScriptedHooks(int cancel_at = 0) : cancel_at_(cancel_at) {}
    void progress_step(int idx, const std::string& name) override {
        // Recorded before the cancel check, so the step that cancels is in the list too.
        steps.emplace_back(idx, name);
        // The flag is not cleared again: a second run needs hooks of its own.
        if (idx == cancel_at_) cancelled_ = true;
    }
    bool cancel_requested() const override { return cancelled_; }

    std::vector<std::pair<int, std::string>> steps;

private:
    int cancel_at_;
    bool cancelled_ = false;
};

// The scan is complete before the first name is copied, so files the run itself creates are not in
// the index.
RunOutcome run_names(const std::string& src, const std::string& dest, const std::vector<std::string>& names,
                     RunHooks& hooks, const ReductionSettings& reduction = {}, const ImageReducer* reducer = nullptr) {
    // One worker: the reducer below sees the names in order.
    return handle_names(names, scan_source_directory(src), dest, reduction, reducer, hooks, 1);
}

// Records what it was asked to reduce; fails for sources named bad*.
class RecordingReducer : public ImageReducer {
public:
    PreparedFile prepare_image_resize(const std::string& src_path, const std::string& dest_path,
                                      const ReductionSettings& reduction, unsigned cores) const override {
        const std::lock_guard lock(mutex);
        // The size goes in as the raw string, so blanks around it show up in the expected text.
        calls.push_back(src_path + " -> " + dest_path + " " +
                        (reduction.resize_mode == ResizeMode::pixel ? "px " : "% ") + reduction.resize_value_str);
        cores_given.push_back(cores);
        // Thrown after the call is noted, so a failing source still appears in calls, and before
        // the pending file exists.
        if (base_name(src_path).starts_with("bad")) throw std::runtime_error("decoder says no");
        PendingFile out(dest_path);
        return out.finish(std::nullopt);
    }
    // The three members are mutable because prepare_image_resize is const; the lock keeps calls
    // and cores_given in step if workers overlap.
    mutable std::mutex mutex;
    mutable std::vector<std::string> calls;
    mutable std::vector<unsigned> cores_given;
};

// A photo keeps one core while later photos can keep the others busy; the
// last ones, fewer than the photo slots (the cores), take two each
// (decoding beside resampling). The slots are given, so the table holds on
// any machine.
TEST(NamePipeline, TheLastPhotosFewerThanTheSlotsTakeTwoCoresEach) {
    TempDir src, dest;
    const std::vector<std::string> names{"a.jpg", "b.txt", "c.jpg", "d.jpg", "e.png"};
    for (const std::string& name : names) write_file(src / name, name);
    const auto index = std::make_shared<const SourceIndex>(scan_source_directory(src.path()));
    const ReductionSettings reduction{true, ResizeMode::pixel, "100"};
    const std::string dest_dir = dest.path();
    const struct {
        unsigned slots;
        // With 3 slots, a.jpg still has three photos to go, itself included, which is not fewer
        // than 3, so it gets 1 core; c.jpg has two and d.jpg one, so they get 2. b.txt and e.png
        // do not count as photos.
        std::vector<unsigned> cores;  // of a.jpg, c.jpg, d.jpg
    } table[] = {{1, {1, 1, 1}}, {2, {1, 1, 2}}, {3, {1, 2, 2}}, {4, {2, 2, 2}}, {16, {2, 2, 2}}};
    for (const auto& row : table) {
        // A new reducer for each row, since cores_given only grows. The work keeps a plain pointer
        // to it, so it is declared first and destroyed last.
        RecordingReducer reducer;
        auto work = std::make_shared<const NameWork>(
            NameWork{index, dest_dir, reduction, &reducer, examine_file_system(dest_dir), {}, nullptr});
        // One worker keeps cores_given in the order of the names; row.slots stands in for the
        // machine's core count.
        NamePipeline pipeline(std::make_shared<const std::vector<std::string>>(names), work, 1, row.slots);
        for (std::size_t i = 0; i < names.size(); ++i) ASSERT_TRUE(pipeline.take(i, wait_for_the_bell));
        // The list is read without the mutex below, so the pipeline has to be finished first.
        ASSERT_TRUE(pipeline.finish(wait_for_the_bell));
        EXPECT_EQ(reducer.cores_given, row.cores) << row.slots << " slots";
    }
}

// The ending is compared without regard to case, so photo.JPEG is reduced, and only at the end of
// the name, so photo.jpg.bak is copied as it is.
TEST(HandleNames, ReducesOnlyNamesEndingInJpgOrJpegWhenTheOptionIsOn) {
    TempDir src, dest;
    for (const char* name : {"photo.JPEG", "photo.png", "photo.jpg.bak", "bad.jpg", "x.jpg"}) write_file(src / name, name);
    const std::vector<std::string> names{"photo.JPEG", "photo.png", "photo.jpg.bak", "bad.jpg"};
    RecordingReducer reducer;
    ScriptedHooks hooks;
    const RunOutcome run =
        run_names(src.path(), dest.path(), names, hooks, {true, ResizeMode::pixel, " 1920 "}, &reducer);

    EXPECT_EQ(reducer.calls, (std::vector<std::string>{(src / "photo.JPEG") + " -> " + (dest / "photo.JPEG") + " px  1920 ",
                                                        (src / "bad.jpg") + " -> " + (dest / "bad.jpg") + " px  1920 "}));
    // bad.jpg is the one failure; the exception's text ends up in its row and the other names are
    // unaffected.
    EXPECT_EQ(run.tally, (RunTally{4, 3, 1, 0}));
    EXPECT_EQ(run.rows[0].detail, "画像を縮小してコピーしました（指定値:  1920 ）");
    EXPECT_EQ(run.rows[1].detail, "通常コピー（リサイズなし）");
    EXPECT_EQ(run.rows[2].detail, "通常コピー（リサイズなし）");
    EXPECT_EQ(run.rows[3].detail, "システムエラー: decoder says no");
    EXPECT_EQ(read_file(dest / "photo.png"), "photo.png");

    ScriptedHooks off_hooks;
    // The reducer is used again, so the first run's calls must go before emptiness means anything.
    reducer.calls.clear();
    // A reducer and a size are both given here; the false alone has to keep x.jpg from being
    // reduced.
    const RunOutcome off = run_names(src.path(), dest.path(), {"x.jpg"}, off_hooks, {false, ResizeMode::percent, "50"}, &reducer);
    EXPECT_TRUE(reducer.calls.empty());
    EXPECT_EQ(off.rows[0].detail, "通常コピー（リサイズなし）");
}

// Names are looked up by the file's own name at any depth, with case kept: IMG_0001.jpg does not
// match img_0001.JPG, and sub/c.jpg is not found although that very path exists. A name entered
// twice is copied and counted twice.
TEST(HandleNames, OneRowAndOneCountPerNameInEnteredOrder) {
    TempDir src, dest;
    write_file(src / "2024/a.jpg", "A");
    write_file(src / "2024/x/b.png", "B");
    write_file(src / "img_0001.JPG", "C");
    write_file(src / "sub/c.jpg", "D");
    ScriptedHooks hooks;
    const RunOutcome run =
        run_names(src.path(), dest.path(), {"a.jpg", "missing.jpg", "b.png", "a.jpg", "IMG_0001.jpg", "sub/c.jpg"},
                  hooks);

    EXPECT_EQ(run.tally, (RunTally{6, 3, 3, 0}));
    const std::vector<ReportRow> expected{
        {"a.jpg", "発見", src / "2024/a.jpg", "成功", "通常コピー（リサイズなし）"},
        {"missing.jpg", "未発見", "-", "失敗", "コピー元フォルダーの全階層内にファイルが見つかりませんでした。"},
        {"b.png", "発見", src / "2024/x/b.png", "成功", "通常コピー（リサイズなし）"},
        {"a.jpg", "発見", src / "2024/a.jpg", "成功", "通常コピー（リサイズなし）"},
        {"IMG_0001.jpg", "未発見", "-", "失敗", "コピー元フォルダーの全階層内にファイルが見つかりませんでした。"},
        {"sub/c.jpg", "未発見", "-", "失敗", "コピー元フォルダーの全階層内にファイルが見つかりませんでした。"},
    };
    EXPECT_EQ(run.rows, expected);
    EXPECT_EQ(read_file(dest / "a.jpg"), "A");
    EXPECT_EQ(read_file(dest / "b.png"), "B");
    ASSERT_EQ(hooks.steps.size(), 6u);
    // Names that were not found get their progress step as well, with the 1-based position.
    EXPECT_EQ(hooks.steps[5], (std::pair<int, std::string>{6, "sub/c.jpg"}));
}

// A request made during step 2 lets 2.jpg finish; names 3 to 5 get cancelled rows and no progress
// step.
TEST(HandleNames, CancelTakesEffectFromTheNextName) {
    TempDir src, dest;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) write_file(src / name, name);
    const std::vector<std::string> names{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"};

    ScriptedHooks cancel_at_two(2);
    const RunOutcome run = run_names(src.path(), dest.path(), names, cancel_at_two);
    EXPECT_EQ(run.tally, (RunTally{5, 2, 0, 3}));
    EXPECT_EQ(cancel_at_two.steps.size(), 2u);
    EXPECT_EQ(read_file(dest / "2.jpg"), "2.jpg");
    // Rows count from 0, so rows[2] belongs to 3.jpg.
    for (int i = 2; i < 5; ++i) EXPECT_EQ(run.rows[i], cancelled_row(names[i]));
    EXPECT_EQ(cancelled_row("x"), (ReportRow{"x", "-", "-", "中断", "ユーザーにより処理が中断されました。"}));

    ScriptedHooks cancel_at_last(5);
    // Cancelling during the last step leaves no name to cancel, so the tally is that of a complete
    // run.
    EXPECT_EQ(run_names(src.path(), dest.path(), names, cancel_at_last).tally, (RunTally{5, 5, 0, 0}));
}

// top.jpg would be copied onto itself and must fail with its content intact, while low.jpg is
// found in sub and copied up beside it.
TEST(HandleNames, SameFolderForSourceAndDestination) {
    TempDir dir;
    write_file(dir / "top.jpg", "top");
    write_file(dir / "sub/low.jpg", "low");
    ScriptedHooks hooks;
    const RunOutcome run = run_names(dir.path(), dir.path(), {"top.jpg", "low.jpg"}, hooks);

    EXPECT_EQ(run.tally, (RunTally{2, 1, 1, 0}));
    EXPECT_EQ(run.rows[0].outcome, "失敗");
    EXPECT_EQ(run.rows[0].detail, "システムエラー: コピー元とコピー先が同じファイルです: " + (dir / "top.jpg"));
    EXPECT_EQ(read_file(dir / "top.jpg"), "top");
    EXPECT_EQ(read_file(dir / "low.jpg"), "low");
}

// The scan also covers the destination here, so already.jpg is found in out and its copy would
// land on itself: it fails and keeps its content.
TEST(HandleNames, DestinationInsideTheSourceTree) {
    TempDir src;
    write_file(src / "a/photo.jpg", "p");
    write_file(src / "out/already.jpg", "here");
    ScriptedHooks hooks;
    const RunOutcome run = run_names(src.path(), src / "out", {"photo.jpg", "already.jpg"}, hooks);
    EXPECT_EQ(run.tally, (RunTally{2, 1, 1, 0}));
    EXPECT_EQ(read_file(src / "out/photo.jpg"), "p");
    EXPECT_EQ(read_file(src / "out/already.jpg"), "here");
}

// The two failures differ: a.jpg is found but cannot be created in the missing folder, b.jpg is
// not in the source at all.
TEST(HandleNames, MissingDestinationFailsEveryFoundName) {
    TempDir src;
    write_file(src / "a.jpg", "a");
    ScriptedHooks hooks;
    const RunOutcome run = run_names(src.path(), src / "nowhere", {"a.jpg", "b.jpg"}, hooks);
    EXPECT_EQ(run.tally, (RunTally{2, 0, 2, 0}));
#ifdef _WIN32
    const std::string not_found = describe_system_error(3);  // ERROR_PATH_NOT_FOUND
#else
    const std::string not_found = "No such file or directory";
#endif
    EXPECT_EQ(run.rows[0].detail,
              "システムエラー: コピー先にファイルを作成できません: " + (src / "nowhere/a.jpg") + ": " + not_found);
}

// Records the order of the run's calls to its driver.
class EventHooks : public ScriptedHooks {
public:
    using ScriptedHooks::ScriptedHooks;
    void begin(int total_files) override { events.push_back("begin " + std::to_string(total_files)); }
    void progress_step(int idx, const std::string& name) override {
        events.push_back("step " + std::to_string(idx));
        // The base class must see the step too, as it is what sets the cancel flag.
        ScriptedHooks::progress_step(idx, name);
    }
    void names_done() override { events.push_back("done"); }
    std::vector<std::string> events;
};

// The cases are an empty destination, a name list of nothing but blanks and line ends (the
// ideographic space U+3000 among them), and reduction switched on with no reducer.
TEST(RunCopy, AFailedCheckEndsTheRunBeforeAnythingIsTouched) {
    TempDir src, dest;
    write_file(src / "a.jpg", "a");
    const struct {
        RunRequest request;
        std::string text;
    } cases[] = {
        {{src.path(), "", "a.jpg", {}, {}}, "コピー元とコピー先のフォルダーを選択してください。"},
        {{src.path(), dest.path(), " \n\u3000\n", {}, {}}, "コピーするファイル名が入力されていません。"},
        {{src.path(), dest.path(), "a.jpg", {true, ResizeMode::percent, "50"}, {}}, "画像縮小機能を使用するには "},
    };
    for (const auto& c : cases) {
        EventHooks hooks;
        const RunOutcome run = run_copy(c.request, nullptr, hooks);
        // Only the beginning is compared, because the third message goes on after the text given
        // here.
        EXPECT_EQ(run.notice.text.substr(0, c.text.size()), c.text);
        // Not even begin is called, and no report is written to the destination.
        EXPECT_TRUE(hooks.events.empty());
        EXPECT_TRUE(run.rows.empty());
        EXPECT_TRUE(testing::sorted_entries(dest.path()).empty());
    }
}

// Both kinds of line end separate names, and the last one adds no empty fourth name. The cancel in
// step 2 leaves a.jpg copied, missing.png failed and b.jpg cancelled, though b.jpg is not in the
// source either; the report is still written.
TEST(RunCopy, AWholeRunScansCopiesReportsAndEndsWithTheFinalMessage) {
    TempDir src, dest;
    write_file(src / "x/a.jpg", "a");
    EventHooks hooks(2);
    const RunOutcome run = run_copy({src.path(), dest.path(), "a.jpg\r\nmissing.png\nb.jpg\n", {}, {}}, nullptr, hooks);

    EXPECT_EQ(hooks.events, (std::vector<std::string>{"begin 3", "step 1", "step 2", "done"}));
    EXPECT_EQ(run.tally, (RunTally{3, 1, 1, 1}));
    EXPECT_EQ(read_file(dest / "a.jpg"), "a");
    const std::vector<std::string> entries = testing::sorted_entries(dest.path());
    ASSERT_EQ(entries.size(), 2u);
    // The destination holds a.jpg and the report, which sorts after it, so entries[1] is the
    // report's name.
    EXPECT_EQ(run.report_line, "\n\n【ログ出力完了】\nコピー先に結果レポートを出力しました：\n" + entries[1]);
    EXPECT_EQ(run.notice, final_notice(run.tally, true, run.report_line));
}

// The report line is appended as given: its own leading line breaks set it apart, and an empty one
// adds nothing. The failed name shows only as the gap between 2 and 3.
TEST(FinalNotice, CompletedAndInterruptedForms) {
    const RunTally tally{3, 2, 1, 0};
    EXPECT_EQ(final_notice(tally, false, ""),
              (RunNotice{RunNotice::Kind::information, "処理完了", "コピー完了: 2 / 3 件"}));
    EXPECT_EQ(final_notice(tally, true, "\n\nline"),
              (RunNotice{RunNotice::Kind::warning, "処理中断", "処理を途中で中断しました。\n完了件数: 2 / 3 件\n\nline"}));
}

}  // namespace
}  // namespace orvanta
