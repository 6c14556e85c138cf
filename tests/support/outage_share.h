// The share with_media.sh serves for outages: the slow file system, told
// through control files to fail every request for a while, to fail one path
// only, to hold every request, or to lose one reply.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace orvanta::testing {

struct OutageShare {
    std::string root;
    std::string control;
    std::string hold;
    std::string lose_reply;
};

inline std::optional<OutageShare> outage_share() {
    const char* root = std::getenv("ORVANTA_OUTAGE_MEDIA");
    const char* control = std::getenv("ORVANTA_OUTAGE_CONTROL");
    const char* hold = std::getenv("ORVANTA_OUTAGE_HOLD");
    const char* lose_reply = std::getenv("ORVANTA_OUTAGE_LOSE_REPLY");
    if (root == nullptr || control == nullptr || hold == nullptr || lose_reply == nullptr) return std::nullopt;
    return OutageShare{root, control, hold, lose_reply};
}

// Writes a control file whole: the share reads it at its next request.
inline void put_control(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    write_file(partial, text);
    std::rename(partial.c_str(), path.c_str());
}

// From the next request on, every request fails with error for length; with
// only (a path from the share's root), requests on that path alone.
inline void start_outage(const OutageShare& share, int error, std::chrono::milliseconds length,
                         const std::string& only = {}) {
    put_control(share.control,
                std::to_string(error) + " " + std::to_string(length.count()) + (only.empty() ? "" : " " + only));
}

// Every request waits, unanswered, until release.
inline void start_hold(const OutageShare& share) { put_control(share.hold, "hold"); }
inline void release_hold(const OutageShare& share) { ::unlink(share.hold.c_str()); }

// The next such operation ("create", "rename") on a name starting with
// prefix happens, and answers EIO.
inline void lose_reply(const OutageShare& share, const std::string& operation, const std::string& prefix) {
    put_control(share.lose_reply, operation + " " + prefix);
}

// Until the share answers again, so that what follows finds it there.
inline void wait_until_answering(const OutageShare& share) {
    struct stat status {};
    for (int i = 0; i < 600 && ::stat(share.root.c_str(), &status) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

inline std::vector<std::string> entries_starting(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> found;
    for (const std::string& entry : sorted_entries(folder)) {
        if (entry.starts_with(prefix)) found.push_back(entry);
    }
    return found;
}

// The run's temporaries still in folder, once none is left or limit has
// passed: what a share that answers again keeps of a run.
inline std::vector<std::string> temporaries_left(const std::string& folder,
                                                 std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> left = entries_starting(folder, ".orvanta-");
    while (!left.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        left = entries_starting(folder, ".orvanta-");
    }
    return left;
}

// count names in src, each file holding its own name: the names' text.
inline std::string make_names(const TempDir& src, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string name = "photo_" + std::to_string(i) + ".txt";
        write_file(src / name, name + std::string(static_cast<std::size_t>(i) * 37, 'x'));
        text += name + "\n";
    }
    return text;
}

// A test with a folder of its own on the share, named after the test: the
// share released of any hold and answering before the test and after it.
class OnTheShare : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = outage_share();
        if (!found) GTEST_SKIP() << "no share mounted (run by with_media.sh)";
        share_ = *found;
        release_hold(share_);
        wait_until_answering(share_);
        folder_ = share_.root + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        make_dirs(folder_);
    }
    void TearDown() override {
        if (share_.root.empty()) return;
        release_hold(share_);
        wait_until_answering(share_);
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0);
    }

    OutageShare share_;
    std::string folder_;
};

}  // namespace orvanta::testing
