// Faults made for real on real files while a run is under way: a full disk,
// files and folders vanishing or locked between the scan and their copy,
// special files and awkward trees. Nothing may be lost or left half-written.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstring>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run/copy_run.h"
#include "run/report_writer.h"
#include "run/source_index.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Runs a fault at the progress step of one name, as a user's other program might.
class FaultAtStep : public RunHooks {
public:
    // Steps count from 1, so at = 0 means the fault is not run; tests whose trouble is there from
    // the start pass 0 and an empty function.
    FaultAtStep(int at, std::function<void()> fault) : at_(at), fault_(std::move(fault)) {}
    void progress_step(int idx, const std::string&) override {
        // Called from inside the run, so the run does not go on past this step until the fault is
        // complete.
        if (idx == at_) fault_();
    }
    bool cancel_requested() const override { return false; }

private:
    int at_;
    std::function<void()> fault_;
};

// The source is scanned before the first step, so a fault always strikes files the index already
// knows. No worker count is passed, which leaves handle_names at its default.
RunOutcome run_with_fault(const std::string& src, const std::string& dest, const std::vector<std::string>& names,
                          int at, std::function<void()> fault) {
    FaultAtStep hooks(at, std::move(fault));
    return handle_names(names, scan_source_directory(src), dest, {}, nullptr, hooks);
}


// Each name must end in exactly one of the three counts and have one row; a name lost or counted
// twice breaks one of the sums.
void expect_tally_adds_up(const RunOutcome& run) {
    EXPECT_EQ(run.tally.success_count + run.tally.failed_count + run.tally.cancelled_count, run.tally.total_files);
    EXPECT_EQ(run.rows.size(), static_cast<std::size_t>(run.tally.total_files));
}

// A small file system of its own for the destination, so it can really fill up.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& where) : where_(where) {
        testing::make_dirs(where);
        // Mounting needs privileges, so the result is kept and tests ask mounted() before they
        // rely on the size.
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallFileSystem() {
        // A detaching unmount takes the folder out of the tree at once, even if something still
        // holds a file open on it.
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string where_;
    bool mounted_ = false;
};

TEST(Faults, DestinationFillsUpMidRun) {
    TempDir src, place;
    // Declared after place, so it is unmounted before the temporary folder around it is removed.
    const SmallFileSystem disk(place / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string dest = place / "disk";
    write_file(src / "a.txt", std::string(40 * 1024, 'a'));
    // Of 256 KiB, a.txt takes 40, so huge.bin with 600 cannot fit, and b.txt fits only if the
    // failed attempt gave its space back. keep.bin with 300 is larger than the whole disk.
    write_file(src / "huge.bin", std::string(600 * 1024, 'h'));
    write_file(src / "b.txt", std::string(40 * 1024, 'b'));
    write_file(src / "keep.bin", std::string(300 * 1024, 'n'));
    write_file(dest + "/keep.bin", "the copy from last week");

    const RunOutcome run = run_with_fault(src.path(), dest, {"a.txt", "huge.bin", "b.txt", "keep.bin"}, 0, [] {});

    expect_tally_adds_up(run);
    EXPECT_EQ(run.rows[0].outcome, "成功");
    EXPECT_EQ(run.rows[1].outcome, "失敗");
    EXPECT_THAT(run.rows[1].detail, HasSubstr("No space left on device"));
    EXPECT_EQ(run.rows[2].outcome, "成功");  // later names still run
    EXPECT_EQ(run.rows[3].outcome, "失敗");
    // A new version that does not fit must not cost the user the old one, so the existing file has
    // to stay untouched until the new one is complete.
    EXPECT_EQ(read_file(dest + "/keep.bin"), "the copy from last week");
    // Listed before the report is written; a leftover part of huge.bin would show up here.
    EXPECT_EQ(testing::sorted_entries(dest), (std::vector<std::string>{"a.txt", "b.txt", "keep.bin"}));

    // The report either lands or the final line says why.
    const std::string line = write_report(dest, run.tally, run.rows);
    if (line.find("【ログ出力完了】") == std::string::npos) {
        EXPECT_THAT(line, HasSubstr("No space left on device"));
    }
}

TEST(Faults, TheReportOnAFullDiskLeavesNoFileBehind) {
    TempDir place;
    const SmallFileSystem disk(place / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string dest = place / "disk";
    // All but a few KiB taken: the report's first blocks fit, its whole does not.
    write_file(dest + "/filler", std::string(244 * 1024, 'f'));
    // 244 of 256 KiB are taken, which leaves at most 12 KiB: 400 rows would have to stay under 31
    // bytes each to fit.
    std::vector<ReportRow> rows;
    for (int i = 0; i < 400; ++i) rows.push_back(not_found_row("missing-" + std::to_string(i) + ".jpg"));

    // Called without a run, on rows and a tally made by hand, so the disk's state depends on the
    // filler alone.
    const std::string line = write_report(dest, {400, 0, 400, 0}, rows);
    EXPECT_THAT(line, ::testing::StartsWith("\n\n【警告】CSVログの出力に失敗しました: レポートファイルへの書き込みに失敗しました: "));
    EXPECT_THAT(line, HasSubstr("No space left on device"));
    EXPECT_EQ(testing::sorted_entries(dest), std::vector<std::string>{"filler"});
}

// In a child whose files may not grow past 1 MiB, as on a file system whose
// limit shows only when written: the name fails once and is not written
// again at its turn, and the names around it are copied.
int copy_past_the_size_limit(void* context) {
    const auto& paths = *static_cast<std::pair<std::string, std::string>*>(context);
    // The limit holds for the whole process, hence the child. SIGXFSZ is ignored below because its
    // default action would kill the process; with it ignored the write fails with an error the run
    // can report.
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    // The counter covers the whole process, so the run's share is the difference between two
    // readings.
    const std::uint64_t before = testing::bytes_written_by_this_process();
    const RunOutcome run = run_with_fault(paths.first, paths.second, {"a.txt", "big.bin", "b.txt"}, 0, [] {});
    const std::uint64_t written = testing::bytes_written_by_this_process() - before;
    const bool rows_right = run.rows[0].outcome == "成功" && run.rows[2].outcome == "成功" &&
                            run.rows[1].detail.find("File too large") != std::string::npos;
    // One attempt can write about 1 MiB before the limit stops it, a second would bring the sum to
    // about 2 MiB; the bound of 1.5 MiB lies between them. The result goes back as an exit code, 0
    // for success.
    return rows_right && written < (3u << 20) / 2 ? 0 : 1;
}

TEST(Faults, AFileTooLargeForTheDestinationIsWrittenOnlyOnce) {
    TempDir src, dest;
    write_file(src / "a.txt", "a");
    write_file(src / "big.bin", std::string(3 << 20, 'b'));
    write_file(src / "b.txt", "b");
    std::pair<std::string, std::string> paths{src.path(), dest.path()};
    EXPECT_EQ(testing::run_in_child(copy_past_the_size_limit, &paths), 0);
    // Up to 1 MiB of big.bin could be written, so its absence shows that the part was removed.
    EXPECT_EQ(testing::sorted_entries(dest.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(Faults, SourceFileOrFolderRemovedBetweenScanAndCopy) {
    TempDir src, dest;
    write_file(src / "x/1.jpg", "1");
    write_file(src / "x/2.jpg", "2");
    write_file(src / "y/3.jpg", "3");
    write_file(src / "y/4.jpg", "4");
    // 2.jpg is in the index but gone when its step comes, so its row carries the system's error
    // and not the text for a name that was not found.
    const RunOutcome file_gone = run_with_fault(src.path(), dest.path(), {"1.jpg", "2.jpg", "3.jpg"}, 2,
                                                [&] { ::unlink((src / "x/2.jpg").c_str()); });
    expect_tally_adds_up(file_gone);
    EXPECT_THAT(file_gone.rows[1].detail, HasSubstr("No such file or directory"));
    EXPECT_EQ(file_gone.rows[2].outcome, "成功");

    // The whole folder y goes at step 2, which takes 3.jpg and also 4.jpg, whose step is still to
    // come.
    const RunOutcome folder_gone = run_with_fault(src.path(), dest.path(), {"1.jpg", "3.jpg", "4.jpg"}, 2, [&] {
        static_cast<void>(std::system(("rm -rf '" + (src / "y") + "'").c_str()));
    });
    expect_tally_adds_up(folder_gone);
    EXPECT_EQ(folder_gone.rows[0].outcome, "成功");
    EXPECT_EQ(folder_gone.rows[1].outcome, "失敗");
    EXPECT_EQ(folder_gone.rows[2].outcome, "失敗");
    // This copy is from the first run: a failed second attempt must not remove or empty it.
    EXPECT_EQ(read_file(dest / "3.jpg"), "3");  // the earlier copy stays
    EXPECT_EQ(testing::sorted_entries(dest.path()), (std::vector<std::string>{"1.jpg", "3.jpg"}));
}

// Carries both paths through the single void pointer that a child's body receives.
struct LockedRun {
    std::string src, dest;
};

// Runs in the unprivileged child, since root could read the file whatever its mode. b.jpg must
// fail alone, with a.jpg and c.jpg copied around it.
int source_made_unreadable(void* context) {
    const auto& paths = *static_cast<LockedRun*>(context);
    const RunOutcome run = run_with_fault(paths.src, paths.dest, {"a.jpg", "b.jpg", "c.jpg"}, 2, [&] {
        // The owner locks the file as the run reaches it.
        ::chmod((paths.src + "/b.jpg").c_str(), 0);
    });
    return run.rows[0].outcome == "成功" && run.rows[1].detail.find("Permission denied") != std::string::npos &&
                   run.rows[2].outcome == "成功"
               ? 0
               : 1;
}

int destination_made_read_only(void* context) {
    const auto& paths = *static_cast<LockedRun*>(context);
    // Without write permission on the folder no new file can be created in it, so b.jpg and c.jpg
    // both fail; a.jpg must already be in place by step 2.
    const RunOutcome run =
        run_with_fault(paths.src, paths.dest, {"a.jpg", "b.jpg", "c.jpg"}, 2, [&] { ::chmod(paths.dest.c_str(), 0555); });
    // The report goes to the same locked folder, so it fails too and has to say so in its line.
    const std::string report = write_report(paths.dest, run.tally, run.rows);
    return run.rows[0].outcome == "成功" && run.rows[1].detail.find("Permission denied") != std::string::npos &&
                   run.rows[2].detail.find("Permission denied") != std::string::npos &&
                   report.find("【警告】CSVログの出力に失敗しました") != std::string::npos
               ? 0
               : 1;
}

TEST(Faults, SourceOrDestinationLockedDuringTheRun) {
    // Each body is paired with the files that must be in the destination afterwards.
    const std::pair<int (*)(void*), std::vector<std::string>> cases[] = {
        {source_made_unreadable, {"a.jpg", "c.jpg"}},
        {destination_made_read_only, {"a.jpg"}},
    };
    for (const auto& [body, copied] : cases) {
        TempDir src, dest;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) write_file(src / name, name);
        // The unprivileged child owns both folders, as a user would.
        ::chown(src.path().c_str(), 65534, 65534);
        ::chown(dest.path().c_str(), 65534, 65534);
        // Only a file's owner or root may change its mode, so the files must belong to the child's
        // user for its chmod to work.
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) ::chown((src / name).c_str(), 65534, 65534);
        LockedRun paths{src.path(), dest.path()};
        EXPECT_EQ(testing::run_unprivileged(body, &paths), 0);
        ::chmod(dest.path().c_str(), 0755);
        EXPECT_EQ(testing::sorted_entries(dest.path()), copied);
    }
}

TEST(Faults, SpecialFilesFailQuicklyAndAwkwardTreesAreWalked) {
    TempDir src, dest;
    // Opening a pipe for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo((src / "pipe.jpg").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, (src / "sock.jpg").c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Device 1:5 is /dev/zero, whose content never ends. Making the node needs privileges, so its
    // checks depend on device; the link below brings in the same device without them.
    const bool device = ::mknod((src / "zero.jpg").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
    ASSERT_EQ(::symlink("/dev/zero", (src / "zero_link.jpg").c_str()), 0);
    // A loop of links, and a tree 5,000 folders deep.
    testing::make_dirs(src / "loop");
    // The link leads back to its own folder, so a walk that followed it would go round in circles.
    ASSERT_EQ(::symlink((src / "loop").c_str(), (src / "loop/again").c_str()), 0);
    // The tree is built from folder to folder through descriptors: 5,000 levels of "/d" make
    // 10,000 bytes, more than the 4,096 Linux takes in one path.
    int fd = ::open(src.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 5000; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int below = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // The parent is closed once the child is open, so the depth does not use up the process's
        // descriptors.
        fd = below;
    }
    ::close(::openat(fd, "deepest.jpg", O_WRONLY | O_CREAT, 0644));
    ::close(fd);

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> names{"pipe.jpg", "sock.jpg", "zero_link.jpg", "deepest.jpg", "again"};
    // Added last, so that the row numbers 0 to 4 are the same with or without the device.
    if (device) names.push_back("zero.jpg");
    const RunOutcome run = run_with_fault(src.path(), dest.path(), names, 0, [] {});
    // Covers the scan as well as the copying, as run_with_fault does both.
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    expect_tally_adds_up(run);
    for (const std::size_t i : {0u, 1u, 2u}) EXPECT_THAT(run.rows[i].detail, HasSubstr("通常のファイルではありません"));
    EXPECT_EQ(run.rows[3].search_result, "発見");  // found 5,000 folders down
    EXPECT_THAT(run.rows[3].detail, HasSubstr("File name too long"));  // deeper than a path the system opens
    EXPECT_EQ(run.rows[4].search_result, "未発見");  // a link to a folder is no file
    if (device) {
        EXPECT_THAT(run.rows[5].detail, HasSubstr("通常のファイルではありません"));
    }
    EXPECT_LT(seconds, 30.0);
    // Every name fails or is not found, so not even an empty file may be left.
    EXPECT_TRUE(testing::sorted_entries(dest.path()).empty());
    ::close(sock);
}

}  // namespace
}  // namespace orvanta
