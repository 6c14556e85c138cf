// The umask is read without being changed, so files that other threads
// create meanwhile keep the user's umask.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "files/posix_support.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

// Checks that current_umask reports the mask in force and leaves it alone. The first test sets
// several masks and reads each back; the second creates files while another thread reads the mask
// over and over, and counts those with wrong permissions. The mask belongs to the whole process,
// so both put the old one back at their end.
TEST(ProcessUmask, ReadsTheUmaskAsSet) {
    const mode_t before = ::umask(022);
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}, mode_t{0777}}) {
        ::umask(mask);
        EXPECT_EQ(current_umask(), mask);
    }
    ::umask(before);
}

TEST(ProcessUmask, FilesCreatedMeanwhileKeepTheUmask) {
    const mode_t before = ::umask(022);
    testing::TempDir dir;
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        for (int i = 0; i < 20000; ++i) static_cast<void>(current_umask());
        reading = false;
    });
    int created = 0;
    int without_umask = 0;
    const std::string path = dir / "f";
    while (reading) {
        // O_EXCL makes sure the file is new, since the mode counts only at creation. 0666 under a
        // mask of 022 gives 0644; a mask cleared for a moment would show as 0666.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(fd, 0);
        struct stat status {};
        ::fstat(fd, &status);
        ::close(fd);
        ::unlink(path.c_str());
        ++created;
        if ((status.st_mode & 0777) != 0644) ++without_umask;
    }
    reader.join();
    ::umask(before);
    EXPECT_GT(created, 0);
    EXPECT_EQ(without_umask, 0) << "of " << created << " files";
}

}  // namespace
}  // namespace orvanta
