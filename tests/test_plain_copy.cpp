/*
 * Checks the plain copy of one file, the temporaries that writing goes through, and the pool of
 * shared memory blocks that photos are read into. The copy tests work on real files and look at
 * three things: the bytes that arrive, the message of a failure, and the folder listing, which
 * would show a leftover temporary. Failures that depend on permissions or limits run as callbacks
 * without privileges and report back through a return value. The pool tests follow blocks as they
 * are lent, given back and taken again, telling them apart by their address.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "files/destination_care.h"
#include "files/file_error.h"
#include "files/pending_file.h"
#include "files/plain_copy.h"
#include "files/read_ahead.h"
#include "files/shared_bytes.h"
#include "files/shared_bytes_pool.h"
#include "files/source_file.h"
#include "files/temporary_names.h"
#include "tests/support/temp_tree.h"

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Turns the outcome of a copy into text. A copy that succeeds gives "no error", which matches none
// of the messages expected below, so an unexpected success fails its test too.
std::string copy_error(const std::string& src, const std::string& dest) {
    try {
        copy_file_plain(src, dest);
    } catch (const FileError& error) {
        return error.what();
    }
    return "no error";
}


TEST(PlainCopy, CopiesBytesAndPermissionBitsButNotTimes) {
    TempDir dir;
    std::string bytes(300000, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two, so a piece written at
    // the offset of another block shows up as a difference.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
    write_file(dir / "src/a.bin", bytes);
    ::chmod((dir / "src/a.bin").c_str(), 0751);
    // A source time far in the past (1000000000 seconds is in September 2001) lets the check below
    // tell a fresh time from one carried over.
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (dir / "src/a.bin").c_str(), old_times, 0);
    testing::make_dirs(dir / "dest");

    copy_file_plain(dir / "src/a.bin", dir / "dest/a.bin");

    EXPECT_EQ(read_file(dir / "dest/a.bin"), bytes);
    struct stat copied {};
    ASSERT_EQ(::stat((dir / "dest/a.bin").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0751u);
    EXPECT_GT(copied.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(testing::sorted_entries(dir / "dest"), std::vector<std::string>{"a.bin"});
}

TEST(PlainCopy, NeverCarriesSetuidOrSetgid) {
    TempDir dir;
    write_file(dir / "tool", "#!/bin/sh\n");
    // The sticky bit is kept (01777 stays 01777) while 06755 loses its two upper bits and becomes
    // 0755. The same target is replaced in every round, so its mode has to come from the current
    // source and not from the file before it.
    for (const auto& [source, copied] : {std::pair{06755u, 0755u}, {04711u, 0711u}, {02750u, 0750u}, {01777u, 01777u}}) {
        ::chmod((dir / "tool").c_str(), source);
        copy_file_plain(dir / "tool", dir / "copy");
        struct stat status {};
        ASSERT_EQ(::stat((dir / "copy").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, copied) << std::oct << source;
    }
}

TEST(PendingFile, AKilledWriterLeavesNothingAndStaleTemporariesGoAtTheNextRun) {
    TempDir dir;
    testing::make_dirs(dir / "dest");
    // SIGKILL cannot be caught, so no destructor runs in the child after its 8 MiB are written.
    // The empty listing below therefore shows that the unfinished file had no name in the folder
    // that outlived its writer.
    const pid_t writer = ::fork();
    if (writer == 0) {
        PendingFile out(dir / "dest/big.bin");
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 8; ++i) out.write_all(chunk.data(), chunk.size());
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(testing::sorted_entries(dir / "dest"), std::vector<std::string>{});

    // Where files cannot be unnamed, a killed run's temporary stays named:
    // removed at the next run: this machine's whose process is gone, and any
    // untouched for a day (another machine's sharing the folder, an earlier
    // version's, which named no machine, or one whose process number was
    // given to another process since). A process number of another space
    // on this host name (a container's, a sandbox's, a cloned PC's) tells
    // nothing here: its temporary stays, though this space has no such
    // process.
    const pid_t gone = ::fork();
    // The child has to be waited for before its number is used: until then it stays in the process
    // table and would not count as gone.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, &status, 0);
    const TemporaryOwner here = this_process();
    const auto gone_id = static_cast<std::uint64_t>(gone);
    const std::string dead = temporary_name({here.machine, here.space, gone_id}, 3);
    const std::string other_space = temporary_name({here.machine, space_label("another namespace"), gone_id}, 12);
    // A version that named the machine and no space: this machine's.
    const std::string dead_unspaced = temporary_name({here.machine, "", gone_id}, 13);
    const std::string alive = temporary_name(this_process(), 3);
    const std::string alive_old = temporary_name(this_process(), 9);
    const std::string other_fresh = temporary_name({"other-pc", here.space, gone_id}, 5);
    const std::string other_old = temporary_name({"other-pc", here.space, gone_id}, 6);
    const std::string earlier_fresh = ".orvanta-" + std::to_string(gone) + "-7.tmp";
    const std::string earlier_old = ".orvanta-" + std::to_string(gone) + "-8.tmp";
    // Text after ".tmp" puts this name outside the pattern, although the rest of it names a dead
    // process.
    const std::string not_ours = dead + ".keep";
    // A NAS whose clock runs ahead stamps files in the future: another
    // machine's is fresh however far ahead; this machine's of a gone
    // process is left behind all the same.
    const std::string other_ahead = temporary_name({"other-pc", here.space, gone_id}, 10);
    const std::string dead_ahead = temporary_name({here.machine, here.space, gone_id}, 11);
    for (const std::string& name : {dead, alive, alive_old, other_fresh, other_old, earlier_fresh, earlier_old, not_ours,
                                    other_ahead, dead_ahead, other_space, dead_unspaced, std::string(".orvanta-x-1.tmp"),
                                    std::string("a.jpg")}) {
        write_file(dir / ("dest/" + name), "leftover");
    }
    const timeval two_days_ago[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    // Two days is past the limit of one day. These go by age alone, alive_old too, although the
    // process it names is the running test.
    for (const std::string& name : {other_old, earlier_old, alive_old}) {
        ASSERT_EQ(::utimes((dir / ("dest/" + name)).c_str(), two_days_ago), 0);
    }
    const timeval three_days_ahead[2] = {{::time(nullptr) + 3 * 86400, 0}, {::time(nullptr) + 3 * 86400, 0}};
    for (const std::string& name : {other_ahead, dead_ahead}) {
        ASSERT_EQ(::utimes((dir / ("dest/" + name)).c_str(), three_days_ahead), 0);
    }
    // A folder stays even when its name is that of a dead process's temporary.
    const std::string folder = temporary_name({here.machine, here.space, gone_id}, 4);
    ::mkdir((dir / ("dest/" + folder)).c_str(), 0755);
    remove_stale_temporaries(dir / "dest");
    // Of the 14 files and the folder, nine entries stay. Three go because their process is gone
    // (dead, dead_unspaced, dead_ahead) and three because of their age (other_old, earlier_old,
    // alive_old). The list is sorted to match sorted_entries.
    std::vector<std::string> expected{alive,       other_fresh, earlier_fresh,      not_ours, folder,
                                      other_ahead, other_space, ".orvanta-x-1.tmp", "a.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::sorted_entries(dir / "dest"), expected);
}

TEST(TemporaryNames, TellTheMachineTheSpaceAndTheProcess) {
    EXPECT_EQ(temporary_name({"nas-client_2", "1a2b3c4d", 4242}, 7), ".orvanta-nas-client_2.1a2b3c4d-4242-7.tmp");
    // The machine's name may hold dashes itself, so the process and the running number have to be
    // taken from the end: "nas-client_2.1a2b3c4d-4242-7" gives process 4242, not "client_2".
    EXPECT_EQ(temporary_owner(".orvanta-nas-client_2.1a2b3c4d-4242-7.tmp"),
              (TemporaryOwner{"nas-client_2", "1a2b3c4d", 4242}));
    // Earlier versions': with a machine and no space, and with neither.
    EXPECT_EQ(temporary_owner(".orvanta-nas-client_2-4242-7.tmp"), (TemporaryOwner{"nas-client_2", "", 4242}));
    EXPECT_EQ(temporary_owner(".orvanta-4242-7.tmp"), (TemporaryOwner{"", "", 4242}));
    // Each of these misses the form in one place: no process number or a zero one, no running
    // number, a blank in the machine's name, text after ".tmp", no leading dot, an empty machine,
    // or a space label that is not eight lowercase hex digits.
    for (const char* other : {".orvanta-x-1.tmp", ".orvanta-pc-0-1.tmp", ".orvanta-pc-12-.tmp", ".orvanta-p c-1-2.tmp",
                              ".orvanta-pc-1-2.tmp.keep", "orvanta-pc-1-2.tmp", ".orvanta--1-2.tmp",
                              ".orvanta-pc.1a2b3c-1-2.tmp", ".orvanta-pc.1A2B3C4D-1-2.tmp", ".orvanta-.1a2b3c4d-1-2.tmp"}) {
        EXPECT_EQ(temporary_owner(other), std::nullopt) << other;
    }
    // Host names as file names carry them: two names never become one.
    EXPECT_EQ(machine_label("office-pc01"), "office-pc01");
    // Both names share "PC" as their only ASCII letters. Dropping the other characters would give
    // one label for two machines, so the label has to carry something more that differs.
    EXPECT_NE(machine_label("経理のPC"), machine_label("総務のPC"));
    EXPECT_TRUE(machine_label("経理のPC").starts_with("PC_"));
    EXPECT_NE(machine_label("a.example"), machine_label("aexample"));
    EXPECT_LE(machine_label(std::string(200, 'x')).size(), 63u);
    // A label put through machine_label again comes out unchanged, so this_process() already holds
    // the form used in file names.
    EXPECT_EQ(machine_label(this_process().machine), this_process().machine);
}

// A process in a PID namespace of its own, as a container's or a Flatpak
// sandbox's, names its temporaries with another space than this one's.
TEST(TemporaryNames, AnotherPidNamespaceIsAnotherSpace) {
    EXPECT_EQ(this_process().space.size(), 8u);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        // unshare moves the children made afterwards into the new PID namespace, not the caller
        // itself, hence the second fork. Exit status 2 is kept for a system that refuses, which
        // the parent turns into a skip.
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(2);
        const pid_t inner = ::fork();
        if (inner == 0) {
            // this_process() was already called before the fork. An answer remembered from then
            // would be inherited here and equal the parent's, failing the test.
            const std::string space = this_process().space;
            ::_exit(::write(channel[1], space.data(), space.size()) == static_cast<ssize_t>(space.size()) ? 0 : 1);
        }
        int inner_status = 0;
        ::waitpid(inner, &inner_status, 0);
        ::_exit(WIFEXITED(inner_status) ? WEXITSTATUS(inner_status) : 1);
    }
    ::close(channel[1]);
    char read_back[16] = {};
    // The parent has closed its own writing end, so this read returns 0 instead of blocking for
    // good when the child ends without writing.
    const ssize_t length = ::read(channel[0], read_back, sizeof read_back);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // This has to come before the length is checked, because a refused namespace leaves nothing in
    // the pipe.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "no PID namespace to be had here";
    ASSERT_EQ(length, 8);
    EXPECT_NE(std::string(read_back, 8), this_process().space);
}

TEST(PlainCopy, ReplacesAnExistingFileAndCopiesEmptyFiles) {
    TempDir dir;
    // With no bytes to write, the old contents disappear only if the file itself is replaced or
    // emptied.
    write_file(dir / "new.txt", "");
    write_file(dir / "dest/new.txt", "old contents");
    copy_file_plain(dir / "new.txt", dir / "dest/new.txt");
    EXPECT_EQ(read_file(dir / "dest/new.txt"), "");
}

TEST(PlainCopy, FollowsALinkAtTheSource) {
    TempDir dir;
    write_file(dir / "real.jpg", "target bytes");
    ASSERT_EQ(::symlink((dir / "real.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
    testing::make_dirs(dir / "dest");
    copy_file_plain(dir / "link.jpg", dir / "dest/link.jpg");
    struct stat copied {};
    // lstat looks at the entry itself; stat would follow a copied link and report a regular file
    // either way.
    ASSERT_EQ(::lstat((dir / "dest/link.jpg").c_str(), &copied), 0);
    EXPECT_TRUE(S_ISREG(copied.st_mode));
    EXPECT_EQ(read_file(dir / "dest/link.jpg"), "target bytes");
}

TEST(PlainCopy, AnExistingFolderAtTheTargetReceivesTheCopyInside) {
    TempDir dir;
    write_file(dir / "src/a.jpg", "photo");
    // The target path is itself a folder here, so the photo ends up one level deeper, as
    // dest/a.jpg/a.jpg.
    testing::make_dirs(dir / "dest/a.jpg");
    copy_file_plain(dir / "src/a.jpg", dir / "dest/a.jpg");
    EXPECT_EQ(read_file(dir / "dest/a.jpg/a.jpg"), "photo");
}

TEST(PlainCopy, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    TempDir dir;
    TempDir outside;
    write_file(outside / "victim.jpg", "must stay");
    testing::make_dirs(outside / "victim_dir");
    write_file(dir / "src/a.jpg", "new");
    write_file(dir / "src/b.jpg", "new b");
    testing::make_dirs(dir / "dest");
    ASSERT_EQ(::symlink((outside / "victim.jpg").c_str(), (dir / "dest/a.jpg").c_str()), 0);
    // A link to a folder is treated differently from a real folder at the target: the link is
    // replaced by the file, and nothing is put into the folder it points to.
    ASSERT_EQ(::symlink((outside / "victim_dir").c_str(), (dir / "dest/b.jpg").c_str()), 0);

    copy_file_plain(dir / "src/a.jpg", dir / "dest/a.jpg");
    copy_file_plain(dir / "src/b.jpg", dir / "dest/b.jpg");

    EXPECT_EQ(read_file(outside / "victim.jpg"), "must stay");
    EXPECT_EQ(testing::sorted_entries(outside / "victim_dir"), std::vector<std::string>{});
    struct stat copied {};
    ASSERT_EQ(::lstat((dir / "dest/a.jpg").c_str(), &copied), 0);
    EXPECT_TRUE(S_ISREG(copied.st_mode));
    EXPECT_EQ(read_file(dir / "dest/a.jpg"), "new");
    EXPECT_EQ(read_file(dir / "dest/b.jpg"), "new b");
}

TEST(PlainCopy, OntoItselfFailsAndLeavesTheFile) {
    TempDir dir;
    write_file(dir / "a.jpg", "original");
    // One file is reached in three ways: by the same path, by a path with a doubled slash, and by
    // a hard link under another name. Comparing the path texts would miss the last two.
    ASSERT_EQ(::link((dir / "a.jpg").c_str(), (dir / "hard.jpg").c_str()), 0);
    EXPECT_THAT(copy_error(dir / "a.jpg", dir / "a.jpg"), HasSubstr("同じファイル"));
    EXPECT_THAT(copy_error(dir / "a.jpg", dir.path() + "//a.jpg"), HasSubstr("同じファイル"));
    EXPECT_THAT(copy_error(dir / "hard.jpg", dir / "a.jpg"), HasSubstr("同じファイル"));
    EXPECT_EQ(read_file(dir / "a.jpg"), "original");
    EXPECT_EQ(testing::sorted_entries(dir.path()), (std::vector<std::string>{"a.jpg", "hard.jpg"}));
}

// Opening a pipe for reading normally waits for a writer, and /dev/zero has no end, so a copy that
// tried to read either could hang the test instead of failing.
TEST(PlainCopy, SpecialFilesFailAtOnceWithoutBeingOpened) {
    TempDir dir;
    testing::make_dirs(dir / "dest");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir / "sock.jpg";
    // The address was zeroed, and one byte is left out of the copy, so the path stays terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    for (const std::string& source : {dir / "pipe.jpg", socket_path, std::string("/dev/zero"), dir / "dest"}) {
        EXPECT_THAT(copy_error(source, dir / "dest/out.jpg"), HasSubstr("通常のファイルではありません")) << source;
    }
    EXPECT_EQ(testing::sorted_entries(dir / "dest"), std::vector<std::string>{});
    ::close(sock);
}

TEST(PlainCopy, ErrorsNameThePathAndTheSystemReason) {
    TempDir dir;
    write_file(dir / "a.jpg", "x");
    EXPECT_EQ(copy_error(dir / "missing.jpg", dir / "out.jpg"),
              "コピー元を開けません: " + (dir / "missing.jpg") + ": No such file or directory");
    // The message names the destination that was asked for, not the temporary that could not be
    // made for it.
    EXPECT_EQ(copy_error(dir / "a.jpg", dir / "no_such_folder/a.jpg"),
              "コピー先にファイルを作成できません: " + (dir / "no_such_folder/a.jpg") + ": No such file or directory");
}

// Carries the paths of one copy through the untyped pointer that the callbacks of run_unprivileged
// take.
struct FailureContext {
    std::string src, dest;
};

// Returns 0 when the copy fails for the expected reason, and 1 for another error or for a copy
// that succeeds.
int copy_into_read_only_folder(void* context) {
    const auto& paths = *static_cast<FailureContext*>(context);
    const std::string message = copy_error(paths.src, paths.dest);
    return message.find("Permission denied") != std::string::npos ? 0 : 1;
}

TEST(PlainCopy, UnwritableDestinationFailsWithPermissionDenied) {
    TempDir dir;
    write_file(dir / "a.jpg", "new");
    write_file(dir / "dest/a.jpg", "old");
    ::chmod((dir / "dest").c_str(), 0555);
    // Root is not held back by permission bits, so mode 0555 stops the copy only in a process
    // without privileges.
    FailureContext paths{dir / "a.jpg", dir / "dest/a.jpg"};
    EXPECT_EQ(testing::run_unprivileged(copy_into_read_only_folder, &paths), 0);
    EXPECT_EQ(read_file(dir / "dest/a.jpg"), "old");
}

// A write that fails half-way: the file size limit stops the copy after
// 64 KiB, the way a full disk would.
int copy_with_size_limit(void* context) {
    const auto& paths = *static_cast<FailureContext*>(context);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
    // "File too large", which the copy can then report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit drop to 64 KiB. A process without privileges cannot raise
    // the hard one again, so this function must not run in a process that later has larger files
    // to write.
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string message = copy_error(paths.src, paths.dest);
    return message.find("コピー先への書き込みに失敗しました") != std::string::npos &&
                   message.find("File too large") != std::string::npos
               ? 0
               : 1;
}

TEST(PlainCopy, AFailedWriteLeavesNoPartialFileAndKeepsTheOldOne) {
    TempDir dir;
    // At 1 MiB the source is well past the 64 KiB limit, so the copy breaks off after part of it
    // is written. Mode 0777 on the folder lets the process without privileges create files there,
    // so that it is the write that fails and not the creation.
    write_file(dir / "big.bin", std::string(1 << 20, 'b'));
    write_file(dir / "dest/big.bin", "previous version");
    ::chmod((dir / "dest").c_str(), 0777);
    FailureContext paths{dir / "big.bin", dir / "dest/big.bin"};
    EXPECT_EQ(testing::run_unprivileged(copy_with_size_limit, &paths), 0);
    EXPECT_EQ(read_file(dir / "dest/big.bin"), "previous version");
    EXPECT_EQ(testing::sorted_entries(dir / "dest"), std::vector<std::string>{"big.bin"});
}

// From one file system to another the kernel cannot copy in one call: the
// bytes go through it all the same, piece by piece, and a write that fails
// half-way still leaves the old file alone.
TEST(PlainCopy, BetweenFileSystemsTheBytesArriveWholeAndAFailedWriteLeavesNothing) {
    TempDir dir;
    std::string elsewhere = "/dev/shm/orvanta-test-XXXXXX";
    // mkdtemp puts the real name in place of the X's, so from here on elsewhere holds the path of
    // the new folder.
    if (::mkdtemp(elsewhere.data()) == nullptr) GTEST_SKIP() << "no RAM disk to copy from";
    // The pointer serves as a guard: its deleter removes the folder on each way out, including a
    // skip or a failed assertion. It refers to elsewhere, which is declared earlier and so
    // outlives it.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
        &elsewhere, [](const std::string* path) { std::filesystem::remove_all(*path); });
    struct stat here {}, there {};
    if (::stat(elsewhere.c_str(), &there) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev) {
        GTEST_SKIP() << "the RAM disk and the test folder are one file system";
    }
    ::chmod(elsewhere.c_str(), 0755);
    // Nine MiB and five bytes take more than one piece of ordinary size and end in a short one.
    std::string bytes((std::size_t{9} << 20) + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
    write_file(elsewhere + "/a.bin", bytes);
    testing::make_dirs(dir / "dest");

    copy_file_plain(elsewhere + "/a.bin", dir / "dest/a.bin");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 9 MiB of bytes.
    EXPECT_TRUE(read_file(dir / "dest/a.bin") == bytes);

    write_file(dir / "dest/a.bin", "previous version");
    ::chmod((dir / "dest").c_str(), 0777);
    // mkdtemp makes its folder for the owner alone. The mode 0755 given above is what lets the
    // process without privileges reach the source.
    FailureContext paths{elsewhere + "/a.bin", dir / "dest/a.bin"};
    EXPECT_EQ(testing::run_unprivileged(copy_with_size_limit, &paths), 0);
    EXPECT_EQ(read_file(dir / "dest/a.bin"), "previous version");
    EXPECT_EQ(testing::sorted_entries(dir / "dest"), std::vector<std::string>{"a.bin"});
}

// A photo read ahead into shared memory: whole, through the cache or past
// it (on this disk, past it only in whole blocks: the piece at the end,
// 17 bytes, is read through it); as far as it goes when it was cut short
// since it was opened; not at all once the run stops. The block is given
// to another process only as large as it is, and for reading alone.
TEST(ReadAhead, AFileIsReadWholeIntoABlockAnotherProcessMaps) {
    TempDir dir;
    std::string bytes(3 * 1024 * 1024 + 17, 'p');
    // The marks are 4099 bytes apart, three more than a 4096-byte page, so they move along from
    // page to page, and their values change by three (0, 3, 6 and so on). Pages that are swapped
    // or repeated do not compare equal.
    for (std::size_t i = 0; i < bytes.size(); i += 4099) bytes[i] = static_cast<char>(i);
    write_file(dir / "photo.jpg", bytes);
    SharedBytesPool blocks(std::uint64_t{1} << 30, 2);
    for (const WholeRead way : {WholeRead::direct, WholeRead::cached}) {
        const auto read = read_into_memory(SourceFile(dir / "photo.jpg"), way, blocks, nullptr);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>((*read)->bytes().data()), (*read)->bytes().size()) ==
                    bytes)
            << (way == WholeRead::direct ? "past the cache" : "through the cache");
    }
    // This source stays open until the end of the test, so the read after the truncation goes
    // through a file that was 3 MiB when it was opened.
    const SourceFile source(dir / "photo.jpg");
    std::optional<SharedBytesPool::Lent> lent = read_into_memory(source, WholeRead::cached, blocks, nullptr);
    ASSERT_TRUE(lent.has_value());
    // Points into lent, which must stay in place for as long as block is used.
    SharedBytes* block = &**lent;

    // dup gives the new mapping a handle of its own, so the lent block keeps the one it has.
    std::optional<SharedBytes> given = SharedBytes::map_given(UniqueHandle(::dup(block->handle())), bytes.size());
    ASSERT_TRUE(given.has_value());
    EXPECT_TRUE(std::equal(given->bytes().begin(), given->bytes().end(), block->bytes().begin()));
    // One byte more than the block holds is refused. Touching pages mapped past the end of a file
    // raises SIGBUS, so a wrong size must be caught before it is used.
    EXPECT_FALSE(SharedBytes::map_given(UniqueHandle(::dup(block->handle())), block->capacity() + 1).has_value());
    // The handle must not allow a writable mapping, a write or a change of size. Shrinking the
    // block would pull pages away from under whoever has it mapped.
    void* writable = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, block->handle(), 0);
    EXPECT_EQ(writable, MAP_FAILED) << "the receiver could write the block";
    if (writable != MAP_FAILED) ::munmap(writable, 4096);
    EXPECT_EQ(::pwrite(block->handle(), "x", 1, 0), -1);
    EXPECT_EQ(::ftruncate(block->handle(), 10), -1);

    ASSERT_EQ(::truncate((dir / "photo.jpg").c_str(), 1000), 0);
    const auto cut = read_into_memory(source, WholeRead::cached, blocks, nullptr);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ((*cut)->bytes().size(), 1000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*cut)->bytes().data()), 1000), bytes.substr(0, 1000));

    // The flag is set before the read starts. The stop has to arrive as a FileError with
    // ECANCELED, not as an empty result.
    const std::atomic<bool> stop{true};
    try {
        read_into_memory(source, WholeRead::cached, blocks, &stop);
        FAIL() << "read once the run stopped";
    } catch (const FileError& error) {
        EXPECT_EQ(error.error_number(), ECANCELED);
    }
}

// A block given back holds the next photo that fits it, with that photo's
// bytes and size alone; a larger photo gets a block of its own; past the
// most kept, the smallest block goes.
TEST(ReadAhead, BlocksGivenBackHoldTheNextPhotosThatFit) {
    TempDir dir;
    write_file(dir / "first.jpg", std::string(2'000'000, 'a'));
    write_file(dir / "smaller.jpg", std::string(1'900'000, 'b'));
    write_file(dir / "larger.jpg", std::string(4'000'000, 'c'));
    SharedBytesPool blocks(std::uint64_t{1} << 30, 1);
    auto first = read_into_memory(SourceFile(dir / "first.jpg"), WholeRead::cached, blocks, nullptr);
    ASSERT_TRUE(first.has_value());
    // The address marks the block: a kept block stays mapped, so finding the same address again
    // means that the same block was taken.
    const std::uint8_t* first_place = (*first)->bytes().data();
    first.reset();

    auto smaller = read_into_memory(SourceFile(dir / "smaller.jpg"), WholeRead::cached, blocks, nullptr);
    ASSERT_TRUE(smaller.has_value());
    EXPECT_EQ((*smaller)->bytes().data(), first_place) << "the kept block was not taken again";
    EXPECT_EQ((*smaller)->bytes().size(), 1'900'000u);
    // The block held 2,000,000 bytes of 'a' before. The size of 1,900,000 checked above and these
    // bytes together show that nothing of the earlier photo can be seen.
    EXPECT_TRUE(std::all_of((*smaller)->bytes().begin(), (*smaller)->bytes().end(), [](auto b) { return b == 'b'; }));
    const std::optional<SharedBytes> given =
        SharedBytes::map_given(UniqueHandle(::dup((*smaller)->handle())), (*smaller)->bytes().size());
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->bytes()[1'899'999], 'b');

    auto larger = read_into_memory(SourceFile(dir / "larger.jpg"), WholeRead::cached, blocks, nullptr);
    ASSERT_TRUE(larger.has_value());
    EXPECT_NE((*larger)->bytes().data(), first_place);
    EXPECT_EQ((*larger)->bytes().size(), 4'000'000u);

    const std::uint8_t* larger_place = (*larger)->bytes().data();
    // Both blocks go back to a pool that keeps one. Either could hold the 1000 bytes asked for
    // next, so the address of that block tells which of them was kept.
    smaller.reset();
    larger.reset();
    auto again = blocks.take(1000, nullptr);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)->bytes().data(), larger_place) << "the smaller block was kept past the most kept";
}

// The budget counts each block at its whole room, lent or kept: a block
// waits until one given back makes room, kept blocks go to make room for
// a larger one, and a block that could never fit is refused at once.
TEST(ReadAhead, BlocksLentAndKeptStayWithinTheBudget) {
    constexpr std::size_t kRoom = std::size_t{1} << 20;  // what a block for 800,000 bytes takes
    SharedBytesPool blocks(3 * kRoom, 4);
    // Asking for as many bytes as the whole budget does not fit, because a block takes more room
    // than its bytes: 800,000 bytes take 1,048,576. With no stop flag, a take that waited here
    // would never return.
    EXPECT_FALSE(blocks.fits(3 * kRoom));
    EXPECT_FALSE(blocks.take(3 * kRoom, nullptr).has_value());

    std::vector<SharedBytesPool::Lent> lent;
    // Three blocks fill the budget by their room, 3 MiB, although only 2,400,000 bytes were asked
    // for.
    for (int i = 0; i < 3; ++i) {
        std::optional<SharedBytesPool::Lent> block = blocks.take(800'000, nullptr);
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ((*block)->capacity(), kRoom);
        lent.push_back(std::move(*block));
    }
    // Nothing is being given back at this point, so the flag, already set, is what keeps this take
    // from waiting for good.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(blocks.take(800'000, &stop).has_value()) << "a fourth block beside three that fill the budget";

    std::optional<SharedBytesPool::Lent> fourth;
    // The block below may be given back before the thread asks or while it waits, and both orders
    // must end with a block. fourth is read only after the join, so the two threads do not touch
    // it at once.
    std::thread waiting([&] { fourth = blocks.take(800'000, nullptr); });
    lent.pop_back();
    waiting.join();
    ASSERT_TRUE(fourth.has_value()) << "a block given back did not make room";
    EXPECT_EQ(blocks.peak(), 3 * kRoom);

    // Two kept and one lent: a block of twice the room lets both kept go.
    lent.clear();
    // The block in fourth is still lent and takes 1 MiB, which leaves 2 MiB, exactly the room of
    // the larger block. Keeping even one of the two idle blocks would go past the budget.
    std::optional<SharedBytesPool::Lent> larger = blocks.take(1'670'000, nullptr);
    ASSERT_TRUE(larger.has_value());
    EXPECT_EQ((*larger)->capacity(), 2 * kRoom);
    EXPECT_LE(blocks.peak(), 3 * kRoom);
}

}  // namespace
}  // namespace orvanta
