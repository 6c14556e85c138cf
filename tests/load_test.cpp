// A run at full size: 10,000 names (hits, misses, duplicates, photos to
// reduce and damaged photos) against a tree of 200,000 files, twice.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "imaging/reduce_image.h"
#include "run/copy_run.h"
#include "run/source_index.h"
#include "tests/support/direct_reducer.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using testing::TempDir;

using testing::DirectReducer;

class Quiet : public RunHooks {
public:
    void progress_step(int, const std::string&) override {}
    bool cancel_requested() const override { return false; }
};

using testing::peak_kib;

TEST(Load, TenThousandNamesAgainstTwoHundredThousandFiles) {
    TempDir src, dest1, dest2;
    const std::vector<std::uint8_t> photo = testing::make_jpeg(testing::make_pattern(640, 480, 3));
    const std::vector<std::uint8_t> damaged(photo.begin(), photo.begin() + photo.size() / 3);
    std::vector<std::string> names;
    int expected_success = 0;
    for (int folder = 0; folder < 4000; ++folder) {
        const std::string path = src / ("f" + std::to_string(folder / 100) + "/g" + std::to_string(folder));
        testing::make_dirs(path);
        for (int file = 0; file < 50; ++file) {
            const int serial = folder * 50 + file;
            const std::string name = "IMG_" + std::to_string(serial) + (serial % 400 == 7 ? ".jpg" : ".dat");
            const std::string full = path + "/" + name;
            if (serial % 400 == 7) {
                testing::write_bytes(full, serial % 4000 == 7 ? damaged : photo);
            } else {
                ::close(::open(full.c_str(), O_WRONLY | O_CREAT, 0644));
            }
            // Every 21st file is asked for; photos always.
            if (serial % 21 == 0 || serial % 400 == 7) {
                names.push_back(name);
                expected_success += serial % 4000 != 7;
            }
        }
    }
    const int asked = static_cast<int>(names.size());
    for (int i = 0; names.size() < 9800; ++i) names.push_back("missing_" + std::to_string(i) + ".jpg");
    for (int i = 0; names.size() < 10000; ++i) {
        names.push_back(names[i * 7]);  // asked twice
        expected_success += i * 7 < asked && names[i * 7].find("missing") == std::string::npos &&
                            !(names[i * 7].ends_with(".jpg") && std::stoi(names[i * 7].substr(4)) % 4000 == 7);
    }
    ASSERT_EQ(names.size(), 10000u);

    DirectReducer reducer;
    Quiet hooks;
    const ReductionSettings reduction{true, ResizeMode::pixel, "320"};
    const RunOutcome first = handle_names(names, scan_source_directory(src.path()), dest1.path(), reduction, &reducer, hooks);
    const long peak_after_first = peak_kib();
    const RunOutcome second = handle_names(names, scan_source_directory(src.path()), dest2.path(), reduction, &reducer, hooks);
    const long peak_after_second = peak_kib();

    for (const RunOutcome* run : {&first, &second}) {
        EXPECT_EQ(run->tally.total_files, 10000);
        EXPECT_EQ(run->tally.success_count + run->tally.failed_count + run->tally.cancelled_count, 10000);
        EXPECT_EQ(run->rows.size(), 10000u);
        EXPECT_EQ(run->tally.success_count, expected_success);
    }
    for (std::size_t i = 0; i < first.rows.size(); ++i) {
        EXPECT_EQ(first.rows[i].input_name, names[i]);
        EXPECT_EQ(first.rows[i].outcome, second.rows[i].outcome) << names[i];
        EXPECT_EQ(first.rows[i].source_path, second.rows[i].source_path) << names[i];
    }
    // A second run of the same size costs no more memory than the first.
    EXPECT_LT(peak_after_second - peak_after_first, 16 * 1024);
    std::printf("peak resident after the first run %ld KiB, after the second %ld KiB\n", peak_after_first,
                peak_after_second);
    ::testing::Test::RecordProperty("peak_kib", static_cast<int>(peak_after_second));
}

}  // namespace
}  // namespace orvanta
