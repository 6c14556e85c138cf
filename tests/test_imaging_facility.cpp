#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/imaging_facility.h"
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
    EXPECT_FALSE(missing.load(QString::fromStdString(empty.path())));
    EXPECT_FALSE(missing.failure().isEmpty());
}

TEST(ImagingFacility, AModuleOfAnotherVersionCountsAsAbsent) {
    ImagingFacility old;
    EXPECT_FALSE(old.load(QStringLiteral(ORVANTA_OLD_MODULE_DIR)));
    EXPECT_TRUE(old.failure().startsWith(QStringLiteral("画像縮小モジュールの版が合いません（モジュール: 0、本体: 1）")))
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
    const std::vector<std::string> names{"a.jpg", "photo.JPEG", "photo.png", "broken.jpg"};
    const RunOutcome run = handle_names(names, scan_source_directory(src.path()), dest.path(),
                                        {true, ResizeMode::percent, "５０"}, &facility, hooks);

    EXPECT_EQ(run.tally, (RunTally{4, 3, 1, 0}));
    EXPECT_EQ(run.rows[0].detail, "画像を縮小してコピーしました（指定値: ５０）");
    const testing::JpegFacts a = read_jpeg(read_bytes(dest / "a.jpg"));
    EXPECT_EQ(std::make_pair(a.width, a.height), std::make_pair(100, 50));
    const testing::JpegFacts photo = read_jpeg(read_bytes(dest / "photo.JPEG"));
    EXPECT_EQ(std::make_pair(photo.width, photo.height), std::make_pair(200, 150));
    EXPECT_EQ(read_bytes(dest / "photo.png"), png_bytes);
    EXPECT_THAT(run.rows[3].detail, ::testing::StartsWith("システムエラー: 画像として読み込めません"));

    // A bad value fails only the names that take the reduction.
    const RunOutcome bad_value = handle_names({"photo.png", "top.jpg"}, scan_source_directory(src.path()),
                                              dest.path(), {true, ResizeMode::pixel, "50.0"}, &facility, hooks);
    EXPECT_EQ(bad_value.rows[0].outcome, "成功");
    EXPECT_EQ(bad_value.rows[1].detail, "システムエラー: 縮小値には1以上の正の整数を指定してください。");

    // Source and destination the same folder: the photo found there fails and stays.
    const std::vector<std::uint8_t> top = read_bytes(src / "top.jpg");
    const RunOutcome same = handle_names({"top.jpg", "a.jpg"}, scan_source_directory(src.path()), src.path(),
                                         {true, ResizeMode::pixel, "32"}, &facility, hooks);
    EXPECT_EQ(same.rows[0].outcome, "失敗");
    EXPECT_THAT(same.rows[0].detail, ::testing::HasSubstr("同じファイル"));
    EXPECT_EQ(read_bytes(src / "top.jpg"), top);
    EXPECT_EQ(same.rows[1].outcome, "成功");
    EXPECT_EQ(read_jpeg(read_bytes(src / "a.jpg")).width, 32);
}

}  // namespace
}  // namespace orvanta
