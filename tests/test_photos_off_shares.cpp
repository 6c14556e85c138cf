// Photos off a share, reduced: each photo's file is read ahead into memory
// while other photos are reduced, and reduced from there. Whatever the
// read meets (the share going away, a cancel, one file failing, a source
// changed before its turn) gives the rows and files of one name after
// another, and leaves no temporary; what is held ahead stays within its
// budget. The share is the slow file system set up by with_media.sh.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "files/file_system_facts.h"
#include "run/copy_run.h"
#include "run/name_list.h"
#include "run/name_pipeline.h"
#include "run/photo_fetch.h"
#include "tests/support/direct_reducer.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/outage_share.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::OutageShare;
using testing::TempDir;
using testing::entries_starting;
using testing::read_bytes;
using testing::read_jpeg;
using testing::write_bytes;

// The bytes of this process's address space mapped to blocks of photos
// read ahead, as the system lists its mappings.
std::uint64_t photo_blocks_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::uint64_t mapped = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/memfd:orvanta-photo") == std::string::npos) continue;
        const std::size_t dash = line.find('-');
        mapped += std::stoull(line.substr(dash + 1, line.find(' ') - dash - 1), nullptr, 16) -
                  std::stoull(line.substr(0, dash), nullptr, 16);
    }
    return mapped;
}

// The reduction in this process, counting the photos it was given in memory
// and the most mapped to their blocks while one was reduced.
class CountingReducer : public testing::DirectReducer {
public:
    PreparedFile reduce_photo(const PhotoJob& job, const ReductionSettings& reduction, unsigned cores) const override {
        if (job.fetched != nullptr) {
            ++from_memory;
            struct stat block {};
            const std::uint64_t mapped = photo_blocks_mapped();
            const std::lock_guard lock(mutex_);
            if (::fstat(job.fetched->handle(), &block) == 0) blocks_.insert(block.st_ino);
            most_mapped_ = std::max(most_mapped_, mapped);
        }
        return DirectReducer::reduce_photo(job, reduction, cores);
    }
    // How many blocks of shared memory the photos came in.
    std::size_t blocks() const {
        const std::lock_guard lock(mutex_);
        return blocks_.size();
    }
    std::uint64_t most_mapped() const {
        const std::lock_guard lock(mutex_);
        return most_mapped_;
    }
    mutable std::atomic<int> from_memory{0};

private:
    mutable std::mutex mutex_;
    mutable std::set<ino_t> blocks_;
    mutable std::uint64_t most_mapped_ = 0;
};

// Slower than the link: each photo takes 20 ms.
class SlowReducer : public CountingReducer {
public:
    PreparedFile reduce_photo(const PhotoJob& job, const ReductionSettings& reduction, unsigned cores) const override {
        std::this_thread::sleep_for(20ms);
        return CountingReducer::reduce_photo(job, reduction, cores);
    }
};

// Does what the case asks at a name's step.
class StepHooks : public RunHooks {
public:
    int at = 0;
    std::function<void()> act;
    bool cancel = false;
    SharePatience patience{50ms, 400ms};

    void progress_step(int idx, const std::string&) override {
        if (idx != at) return;
        if (act) act();
        cancelled_ = cancel;
    }
    bool cancel_requested() const override { return cancelled_; }
    SharePatience share_patience() const override { return patience; }

private:
    bool cancelled_ = false;
};

class PhotosOffAShare : public testing::OnTheShare {
protected:
    // count photos of 400 x 300 in folder on the share: the names' text.
    std::string make_photos(const std::string& folder, int count) {
        std::string names;
        for (int i = 0; i < count; ++i) {
            const std::string name = "photo_" + std::to_string(i) + ".jpg";
            write_bytes(folder + "/" + name, testing::make_jpeg(testing::make_photo_like(400, 300, 3, i + 1)));
            names += name + "\n";
        }
        return names;
    }

    // The work of a pull of the photos in src into dest, read ahead within
    // budget.
    static std::shared_ptr<const NameWork> pull_work(const std::string& src, const std::string& dest,
                                                     const ImageReducer* reducer,
                                                     std::shared_ptr<FetchBudget> budget) {
        return std::make_shared<const NameWork>(NameWork{
            std::make_shared<const SourceIndex>(scan_source_directory(src)), dest, {true, ResizeMode::pixel, "64"},
            reducer, examine_file_system(dest), examine_file_system(src), std::move(budget)});
    }

    // Every name through a pipeline of 16 workers and 2 photo slots: each
    // one's file prepared.
    static void prepare_all(const std::vector<std::string>& names, std::shared_ptr<const NameWork> work) {
        NamePipeline pipeline(std::make_shared<const std::vector<std::string>>(names), std::move(work), 16, 2);
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::optional<PreparedName> prepared = pipeline.take(i, wait_for_the_bell);
            ASSERT_TRUE(prepared && prepared->file) << names[i] << ": " << (prepared ? prepared->failure.sentence : "");
        }
        ASSERT_TRUE(pipeline.finish(wait_for_the_bell));
    }
};

std::pair<int, int> size_of(const std::string& path) {
    const testing::JpegFacts facts = read_jpeg(read_bytes(path));
    return {facts.width, facts.height};
}

// Read ahead and reduced from memory, whatever the read meets: a share
// away for a second, a cancel, one file whose every read fails while the
// share answers, and a photo replaced after it was read ahead, before its
// turn, where the destination is the same share (its source is then looked
// at again, and the photo done again, as a plain copy would be).
TEST_F(PhotosOffAShare, WhatTheReadMeetsGivesTheRowsOfOneNameAfterAnother) {
    enum class Trouble { none, outage, cancel, failing_file, replaced };
    const struct {
        const char* label;
        Trouble trouble;
    } cases[] = {{"none", Trouble::none},
                 {"outage", Trouble::outage},
                 {"cancel", Trouble::cancel},
                 {"failing file", Trouble::failing_file},
                 {"replaced", Trouble::replaced}};
    constexpr int kPhotos = 30;
    const std::string src = folder_ + "/src";
    const std::string names = make_photos(src, kPhotos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir local;
        const std::string dest = c.trouble == Trouble::replaced ? folder_ + "/dest" : local.path();
        testing::make_dirs(dest);
        CountingReducer reducer;
        StepHooks hooks;
        hooks.at = 4;
        const std::string failing = src.substr(share_.root.size()) + "/photo_9.jpg";
        switch (c.trouble) {
            case Trouble::none: break;
            case Trouble::outage: hooks.act = [&] { testing::start_outage(share_, EIO, 1000ms); }; break;
            case Trouble::cancel: hooks.cancel = true; break;
            case Trouble::failing_file: testing::start_outage(share_, EIO, 60000ms, failing); break;
            case Trouble::replaced:
                hooks.act = [&] {
                    write_bytes(src + "/photo_20.jpg", testing::make_jpeg(testing::make_photo_like(600, 200, 3)));
                };
                break;
        }
        const RunOutcome outcome =
            run_copy({src, dest, names, {true, ResizeMode::percent, "50"}, {}}, &reducer, hooks);
        testing::start_outage(share_, EIO, 0ms);  // the failing file answers again
        ASSERT_EQ(outcome.rows.size(), static_cast<std::size_t>(kPhotos));
        EXPECT_GT(reducer.from_memory, 0);
        for (int i = 0; i < kPhotos; ++i) {
            const ReportRow& row = outcome.rows[i];
            const std::string name = "photo_" + std::to_string(i) + ".jpg";
            ASSERT_EQ(row.input_name, name);
            if (c.trouble == Trouble::cancel && i >= hooks.at) {
                EXPECT_EQ(row.outcome, "中断");
                EXPECT_FALSE(testing::sorted_entries(dest).size() > static_cast<std::size_t>(hooks.at + 1));
                continue;
            }
            if (c.trouble == Trouble::failing_file && i == 9) {
                EXPECT_EQ(row.outcome, "失敗");
                EXPECT_THAT(row.detail, HasSubstr("photo_9.jpg: Input/output error"));
                continue;
            }
            EXPECT_EQ(row.outcome, "成功") << row.detail;
            const std::pair<int, int> expected =
                c.trouble == Trouble::replaced && i == 20 ? std::pair(300, 100) : std::pair(200, 150);
            EXPECT_EQ(size_of(dest + "/" + name), expected) << name;
        }
        EXPECT_THAT(entries_starting(dest, ".orvanta-"), IsEmpty());
        if (c.trouble == Trouble::replaced) {
            write_bytes(src + "/photo_20.jpg", testing::make_jpeg(testing::make_photo_like(400, 300, 3, 21)));
            ASSERT_EQ(std::system(("rm -rf '" + dest + "'").c_str()), 0);
        }
    }
}

// What is held ahead stays within its budget, however many photos are
// larger than its share: 200 photos of about 1 MB, 16 read at once, a
// budget of 3 MB.
TEST_F(PhotosOffAShare, WhatIsHeldAheadStaysWithinItsBudget) {
    testing::JpegOptions fine;
    fine.quality = 98;
    const std::vector<std::uint8_t> photo = testing::make_jpeg(testing::make_photo_like(1600, 1200, 3), fine);
    ASSERT_GT(photo.size(), 700'000u);
    const std::string src = folder_ + "/src";
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        names.push_back("big_" + std::to_string(i) + ".jpg");
        write_bytes(src + "/" + names.back(), photo);
    }
    TempDir dest;
    CountingReducer reducer;
    constexpr std::uint64_t kBudget = 3'000'000;
    const auto budget = std::make_shared<FetchBudget>(kBudget, 4);
    const std::shared_ptr<const NameWork> work = pull_work(src, dest.path(), &reducer, budget);
    ASSERT_TRUE(work->source.remote);
    ASSERT_NO_FATAL_FAILURE(prepare_all(names, work));
    EXPECT_EQ(reducer.from_memory, 200);
    // Counted as the blocks are mapped, each with room to spare.
    EXPECT_GE(reducer.most_mapped(), photo.size() * 2);
    EXPECT_LE(reducer.most_mapped(), kBudget);
    EXPECT_LE(budget->peak(), kBudget);
    // Blocks go from photo to photo: about as many as are held at once, and
    // kept, not one a photo.
    EXPECT_LE(reducer.blocks(), 16u);
    // A photo larger than the whole budget is read by its reducer.
    FetchBudget small(photo.size() - 1, 4);
    const std::variant<PreparedName, FetchedPhoto> fetched = fetch_photo(names[0], *work, small, nullptr);
    ASSERT_TRUE(std::holds_alternative<FetchedPhoto>(fetched));
    EXPECT_FALSE(std::get<FetchedPhoto>(fetched).bytes.has_value());
}

// Where the cores are slower than the link and every photo fits the budget,
// the link stays only so far ahead of the reductions: the blocks go from
// photo to photo (the requests in flight, the photos reduced and a few
// waiting), not one a photo.
TEST_F(PhotosOffAShare, TheLinkKeepsOnlyAFewPhotosAheadOfTheCores) {
    const std::string src = folder_ + "/src";
    const std::vector<std::string> names = parse_file_names(make_photos(src, 100));
    TempDir dest;
    SlowReducer reducer;
    const auto budget = std::make_shared<FetchBudget>(std::uint64_t{1} << 30, 4);
    ASSERT_NO_FATAL_FAILURE(prepare_all(names, pull_work(src, dest.path(), &reducer, budget)));
    EXPECT_EQ(reducer.from_memory, 100);
    EXPECT_LE(reducer.blocks(), kRemoteRequestsInFlight + 3 * 2 + 4);
}

}  // namespace
}  // namespace orvanta
