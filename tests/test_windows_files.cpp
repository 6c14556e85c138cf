// What the file layer does on Windows that Linux does otherwise or not at
// all: UTF-16 names, long paths, locks, attributes, a drive that ignores
// case, files that vanish with a killed run.
#include <windows.h>
#include <winioctl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "files/destination_care.h"
#include "files/file_error.h"
#include "files/source_file.h"
#include "files/system_errors.h"
#include "files/temporary_names.h"
#include "files/usable_cores.h"
#include "files/windows_support.h"
#include "run/copy_run.h"
#include "run/name_table.h"
#include "run/source_index.h"
#include "tests/support/temp_tree.h"
#include "tests/support/windows_child.h"

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using testing::Child;
using testing::TempDir;
using testing::read_file;
using testing::sorted_entries;
using testing::start_child;
using testing::write_file;

class QuietHooks : public RunHooks {
public:
    void progress_step(int, const std::string&) override {}
    bool cancel_requested() const override { return false; }
};

RunOutcome copy_names(const std::string& src, const std::string& dest, const std::vector<std::string>& names) {
    QuietHooks hooks;
    return handle_names(names, scan_source_directory(src), dest, {}, nullptr, hooks, 2);
}

// A file or folder written through the system's own calls, which take any
// length with the long-path prefix.
void make_long_folder(const std::string& path) { ASSERT_TRUE(::CreateDirectoryW(system_path(path).c_str(), nullptr)); }

void write_long_file(const std::string& path, std::string_view bytes) {
    const HANDLE file = ::CreateFileW(system_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string read_long_file(const std::string& path) {
    const HANDLE file = ::CreateFileW(system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

DWORD attributes_of(const std::string& path) { return ::GetFileAttributesW(system_path(path).c_str()); }

// The cores counted are those of the process's affinity mask.
TEST(WindowsFiles, TheCoresCountedAreThoseOfTheAffinityMask) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    struct Restore {
        DWORD_PTR mask;
        ~Restore() { ::SetProcessAffinityMask(::GetCurrentProcess(), mask); }
    } restore{process};
    const DWORD_PTR lowest = process & (~process + 1);
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest));
    EXPECT_EQ(usable_cores(), 1u);
    const DWORD_PTR two = lowest | ((process & ~lowest) & (~(process & ~lowest) + 1));
    if (two != lowest) {
        ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), two));
        EXPECT_EQ(usable_cores(), 2u);
    }
}

TEST(WindowsFiles, NamesInJapaneseAndEmojiAreFoundCopiedAndReported) {
    TempDir src, dest;
    write_file(src / "写真/夏の海 🌊.txt", "umi");
    write_file(src / "メモ 📝 ①.txt", "memo");
    const RunOutcome run = copy_names(src.path(), dest.path(), {"夏の海 🌊.txt", "メモ 📝 ①.txt", "ない 🙈.txt"});
    ASSERT_EQ(run.rows.size(), 3u);
    EXPECT_EQ(run.rows[0].outcome, "成功");
    EXPECT_EQ(run.rows[1].outcome, "成功");
    EXPECT_EQ(run.rows[2].input_name, "ない 🙈.txt");
    EXPECT_EQ(read_file(dest / "夏の海 🌊.txt"), "umi");
    EXPECT_EQ(read_file(dest / "メモ 📝 ①.txt"), "memo");
    EXPECT_EQ(sorted_entries(dest.path()), (std::vector<std::string>{"メモ 📝 ①.txt", "夏の海 🌊.txt"}));
}

// Windows allows 255 UTF-16 units in a name: 250 kana take 750 bytes in
// UTF-8, three times what a Linux name may take. (Wine keeps names in the
// host's file system, which takes 255 bytes, so the index is asked directly.)
TEST(WindowsFiles, TheIndexHoldsNamesOfUpTo255Utf16Units) {
    std::string kana;
    for (int i = 0; i < 250; ++i) kana += "あ";
    const std::string first = kana + ".txt";
    const std::string second = kana + ".jpg";
    NameTable names;
    names.insert_if_absent(first, 7);
    names.insert_if_absent(second, 8);
    EXPECT_EQ(names.find(first), 7u);
    EXPECT_EQ(names.find(second), 8u);
    EXPECT_EQ(names.find(kana), std::nullopt);
}

TEST(WindowsFiles, PathsLongerThan260CharactersAreWalkedAndWritten) {
    TempDir src, dest;
    const std::string part(60, 'p');
    std::string deep_src = src.path();
    std::string deep_dest = dest.path();
    for (int level = 0; level < 5; ++level) {
        deep_src += "\\" + part + std::to_string(level);
        deep_dest += "\\" + part + std::to_string(level);
        make_long_folder(deep_src);
        make_long_folder(deep_dest);
    }
    ASSERT_GT(deep_src.size() + 10, 300u);
    write_long_file(deep_src + "\\deep.txt", "deep");
    const RunOutcome run = copy_names(src.path(), deep_dest, {"deep.txt"});
    ASSERT_EQ(run.rows.size(), 1u);
    EXPECT_EQ(run.rows[0].outcome, "成功") << run.rows[0].detail;
    EXPECT_EQ(read_long_file(deep_dest + "\\deep.txt"), "deep");
}

TEST(WindowsFiles, ReadOnlyIsCarriedAndAReadOnlyFileInTheWayIsReplaced) {
    TempDir src, dest;
    write_file(src / "kept.txt", "new");
    write_file(src / "plain.txt", "plain");
    ASSERT_TRUE(::SetFileAttributesW(system_path(src / "kept.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    write_file(dest / "kept.txt", "old");
    ASSERT_TRUE(::SetFileAttributesW(system_path(dest / "kept.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    const RunOutcome run = copy_names(src.path(), dest.path(), {"kept.txt", "plain.txt"});
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.rows[0].outcome, "成功") << run.rows[0].detail;
    EXPECT_EQ(read_file(dest / "kept.txt"), "new");
    EXPECT_NE(attributes_of(dest / "kept.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(attributes_of(dest / "plain.txt") & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
}

TEST(WindowsFiles, TwoNamesDifferingOnlyInCaseOntoADriveThatIgnoresCase) {
    TempDir src, dest;
    write_file(src / "x/Report.TXT", "first");
    write_file(src / "y/report.txt", "second");
    const RunOutcome run = copy_names(src.path(), dest.path(), {"Report.TXT", "report.txt"});
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.rows[0].outcome, "成功");
    EXPECT_EQ(run.rows[1].outcome, "失敗");
    EXPECT_THAT(run.rows[1].detail, HasSubstr("大文字・小文字だけが異なる同名のファイル"));
    EXPECT_THAT(run.rows[1].detail, HasSubstr("Report.TXT"));
    EXPECT_EQ(sorted_entries(dest.path()), std::vector<std::string>{"Report.TXT"});
    EXPECT_EQ(read_file(dest / "Report.TXT"), "first");
}

// Opened by another program for itself alone. (A lock on its bytes,
// LockFileEx, fails the read the same way on Windows; Wine does not hold
// reads to such locks, so it is not tried here.)
TEST(WindowsFiles, ASourceLockedByAnotherProgramFailsItsNameClearly) {
    TempDir src, dest, elsewhere;
    write_file(src / "locked.txt", "held");
    write_file(src / "free.txt", "free");
    Child holder;
    const std::string marker = elsewhere / "held";
    ASSERT_TRUE(start_child(holder, "hold \"" + (src / "locked.txt") + "\" \"" + marker + "\"", marker));
    const RunOutcome run = copy_names(src.path(), dest.path(), {"locked.txt", "free.txt"});
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.rows[0].outcome, "失敗");
    EXPECT_THAT(run.rows[0].detail, HasSubstr("コピー元は他のプログラムが使用中（ロック中）のため読み込めません"));
    EXPECT_EQ(run.rows[1].outcome, "成功");
    EXPECT_EQ(sorted_entries(dest.path()), std::vector<std::string>{"free.txt"});
}

// The file to replace is open in another program (a viewer, say) that lets
// no one delete or rename it: the name fails saying so, the old file stays.
TEST(WindowsFiles, ADestinationFileHeldByAnotherProgramFailsItsNameClearly) {
    TempDir src, dest, elsewhere;
    write_file(src / "held.txt", "new");
    write_file(src / "free.txt", "free");
    write_file(dest / "held.txt", "old");
    Child holder;
    const std::string marker = elsewhere / "held";
    ASSERT_TRUE(start_child(holder, "hold \"" + (dest / "held.txt") + "\" \"" + marker + "\"", marker));
    const RunOutcome run = copy_names(src.path(), dest.path(), {"held.txt", "free.txt"});
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.rows[0].outcome, "失敗");
    EXPECT_THAT(run.rows[0].detail,
                HasSubstr("コピー先のファイルは他のプログラムが使用中（ロック中）のため置き換えられません: " +
                          (dest / "held.txt")));
    EXPECT_EQ(run.rows[1].outcome, "成功");
    EXPECT_EQ(sorted_entries(dest.path()), (std::vector<std::string>{"free.txt", "held.txt"}));
    ::TerminateProcess(holder.process.hProcess, 0);
    ::WaitForSingleObject(holder.process.hProcess, 10'000);
    EXPECT_EQ(read_file(dest / "held.txt"), "old");
}

// An antivirus program or OneDrive holds a file just written for a moment:
// the source, and the file to replace, are waited for, not failed at once.
TEST(WindowsFiles, AFileHeldForAMomentIsWaitedFor) {
    TempDir src, dest, elsewhere;
    write_file(src / "scanned.txt", "new");
    write_file(src / "replacing.txt", "newer");
    write_file(dest / "replacing.txt", "old");
    Child source_holder;
    Child target_holder;
    ASSERT_TRUE(start_child(source_holder, "hold \"" + (src / "scanned.txt") + "\" \"" + (elsewhere / "a") + "\" 600",
                            elsewhere / "a"));
    ASSERT_TRUE(start_child(target_holder, "hold \"" + (dest / "replacing.txt") + "\" \"" + (elsewhere / "b") + "\" 600",
                            elsewhere / "b"));
    const RunOutcome run = copy_names(src.path(), dest.path(), {"scanned.txt", "replacing.txt"});
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.rows[0].outcome, "成功") << run.rows[0].detail;
    EXPECT_EQ(run.rows[1].outcome, "成功") << run.rows[1].detail;
    EXPECT_EQ(read_file(dest / "scanned.txt"), "new");
    EXPECT_EQ(read_file(dest / "replacing.txt"), "newer");
}

// A file's own name, as a NAS lists it, is the name used: a trailing dot or
// space stays, and CON or aux.txt is read as a file, not a device. Onto a
// Windows destination those names fail, saying why, and none is made.
TEST(WindowsFiles, NamesAreUsedAsTheyAreListed) {
    const std::pair<const char*, const wchar_t*> paths[] = {
        {"C:\\photos\\photo.jpg.", L"\\\\?\\C:\\photos\\photo.jpg."},
        {"C:/photos/trail ", L"\\\\?\\C:\\photos\\trail "},
        {"C:\\photos\\\\aux.txt", L"\\\\?\\C:\\photos\\aux.txt"},
        {"\\\\nas\\share\\2024\\CON", L"\\\\?\\UNC\\nas\\share\\2024\\CON"},
        {"\\\\nas\\share", L"\\\\?\\UNC\\nas\\share"},
        {"\\\\?\\C:\\as is.", L"\\\\?\\C:\\as is."},
    };
    for (const auto& [path, expected] : paths) EXPECT_EQ(system_path(path), expected) << path;

    // Each file opened is the one of its name, beside the names the system
    // would have made of it.
    TempDir src, dest;
    const std::vector<std::string> names{"photo.jpg.", "trail ", "aux.txt", "CON"};
    for (const std::string& name : names) write_long_file(src / name, name);
    write_file(src / "photo.jpg", "another photo");
    write_file(src / "trail", "another file");
    for (const std::string& name : names) {
        const SourceFile source(src / name);
        const std::vector<std::uint8_t> bytes = source.read_at(0, 64);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), name);
    }
    // A Windows destination holds no trailing dot or space, and no device's
    // name: those fail saying so, never copying the other file.
    const RunOutcome run = copy_names(src.path(), dest.path(), names);
    ASSERT_EQ(run.rows.size(), names.size());
    EXPECT_THAT(run.rows[0].detail, HasSubstr("（末尾がピリオドです）"));
    EXPECT_THAT(run.rows[1].detail, HasSubstr("（末尾が空白です）"));
    for (std::size_t i = 2; i < names.size(); ++i) {
        EXPECT_EQ(run.rows[i].outcome, "失敗") << names[i];
        EXPECT_THAT(run.rows[i].detail, HasSubstr("予約している名前")) << names[i];
    }
    EXPECT_EQ(sorted_entries(dest.path()).size(), 0u);
}

// Only links lead elsewhere: a file behind another reparse point (OneDrive's
// placeholders, deduplicated data) is the file itself.
TEST(WindowsFiles, OnlyLinkTagsMakeALink) {
    constexpr unsigned long kCloud = 0x9000601AUL;  // IO_REPARSE_TAG_CLOUD_6, OneDrive
    constexpr unsigned long kDedup = 0x80000013UL;  // IO_REPARSE_TAG_DEDUP
    const struct {
        unsigned long attributes;
        unsigned long tag;
        bool link;
    } cases[] = {
        {FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, true},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT, true},
        {FILE_ATTRIBUTE_REPARSE_POINT, kCloud, false},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, kCloud, false},
        {FILE_ATTRIBUTE_REPARSE_POINT, kDedup, false},
        {FILE_ATTRIBUTE_NORMAL, IO_REPARSE_TAG_SYMLINK, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_link(c.attributes, c.tag), c.link) << std::hex << c.tag;

    // A file given a reparse point of a tag of its own, where the system
    // lets one be set.
    TempDir src, dest;
    write_file(src / "cloud.txt", "in the cloud");
    const HANDLE file = ::CreateFileW(system_path(src / "cloud.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct {
        DWORD tag;
        WORD length;
        WORD reserved;
        GUID guid;
        BYTE data[4];
    } reparse{0x0000BEEFUL, 4, 0, {0x1b5e1f5a, 0x1234, 0x4abc, {1, 2, 3, 4, 5, 6, 7, 8}}, {1, 2, 3, 4}};
    DWORD returned = 0;
    const bool set = ::DeviceIoControl(file, FSCTL_SET_REPARSE_POINT, &reparse, sizeof reparse, nullptr, 0, &returned,
                                       nullptr);
    ::CloseHandle(file);
    if (!set) GTEST_SKIP() << "this system sets no reparse point (Wine does not)";
    EXPECT_TRUE(file_state(src / "cloud.txt").regular());
    const RunOutcome run = copy_names(src.path(), dest.path(), {"cloud.txt"});
    EXPECT_EQ(run.rows[0].outcome, "成功") << run.rows[0].detail;
}

// What Windows says of a file an antivirus program stopped gets a sentence
// of its own; the codes users meet are told apart.
TEST(WindowsFiles, TheSystemsCodesUsersMeetAreToldApart) {
    const std::pair<int, ErrorKind> codes[] = {
        {225, ErrorKind::antivirus},  // ERROR_VIRUS_INFECTED
        {226, ErrorKind::antivirus},  // ERROR_VIRUS_DELETED
        {ERROR_NOT_READY, ErrorKind::not_found},
        {ERROR_INVALID_DRIVE, ErrorKind::not_found},
        {ERROR_NETWORK_ACCESS_DENIED, ErrorKind::not_allowed},
        {ERROR_BAD_NET_NAME, ErrorKind::network},
        {ERROR_NETNAME_DELETED, ErrorKind::network},
        {ERROR_BAD_NETPATH, ErrorKind::network},
        {ERROR_FILE_TOO_LARGE, ErrorKind::no_room},
        {ERROR_SHARING_VIOLATION, ErrorKind::locked},
    };
    for (const auto& [code, kind] : codes) EXPECT_EQ(error_kind(code), kind) << code;
    const FileError stopped(FileOperation::open_source, "C:\\photos\\a.jpg", 225);
    EXPECT_THAT(stopped.what(), ::testing::StartsWith("ウイルス対策ソフトがこのファイルを止めました: C:\\photos\\a.jpg: "));
    // A share's host unreachable, a connection refused, the remote computer
    // gone, the network busy, no network, a bad answer from it, a mapped
    // drive no longer connected: the share went away, and is waited for.
    for (const int code : {1232, 1225, 51, 54, 1222, 58, 2250}) {
        EXPECT_EQ(error_kind(code), ErrorKind::network) << code;
    }
    // OneDrive's: the provider not running, the network unavailable, the
    // request timed out.
    for (const int code : {362, 388, 426}) EXPECT_EQ(error_kind(code), ErrorKind::cloud) << code;
    const FileError cloud(FileOperation::open_source, "C:\\Users\\u\\OneDrive\\a.jpg", 388);
    EXPECT_THAT(cloud.what(), ::testing::StartsWith("OneDrive などのクラウドにあるファイルを読み書きできませんでした"));
}

// "Access denied" is no hold of another program's: it fails at once, where
// a sharing or lock violation is waited for a while.
TEST(WindowsFiles, AccessDeniedFailsAtOnce) {
    const struct {
        DWORD error;
        int attempts;
    } cases[] = {{ERROR_ACCESS_DENIED, 1}, {ERROR_SHARING_VIOLATION, 8}, {ERROR_LOCK_VIOLATION, 8}};
    for (const auto& c : cases) {
        int attempts = 0;
        const bool done = retry_while_held([&] {
            ++attempts;
            ::SetLastError(c.error);
            return false;
        });
        EXPECT_FALSE(done);
        EXPECT_EQ(attempts, c.attempts) << c.error;
        EXPECT_EQ(::GetLastError(), c.error);
    }
}

// Where Windows says Controlled Folder Access is on, "access denied" in
// writing into the destination names it, with what lets Orvanta write.
TEST(WindowsFiles, AccessDeniedNamesControlledFolderAccessWhereItIsOn) {
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";
    const auto turn = [key](DWORD value) {
        return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"EnableControlledFolderAccess", REG_DWORD, &value,
                                 sizeof value) == ERROR_SUCCESS;
    };
    const auto denied = [] {
        return std::string(
            FileError(FileOperation::create_target, "C:\\Users\\u\\Documents\\a.jpg", ERROR_ACCESS_DENIED).what());
    };
    ASSERT_TRUE(turn(0));
    EXPECT_THAT(denied(), ::testing::Not(HasSubstr("コントロールされたフォルダー アクセス")));
    ASSERT_TRUE(turn(1));
    EXPECT_THAT(denied(), ::testing::StartsWith("コピー先にファイルを作成できません（Windows セキュリティの「コントロールされたフォルダー アクセス」"));
    const FileError reading(FileOperation::open_source, "C:\\Users\\u\\Documents\\a.jpg", ERROR_ACCESS_DENIED);
    EXPECT_THAT(reading.what(), ::testing::Not(HasSubstr("コントロールされたフォルダー アクセス")));
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, L"EnableControlledFolderAccess");
}

TEST(WindowsFiles, ARunKilledWhileFilesWaitUnderTemporaryNamesLeavesNothingOfThem) {
    TempDir src, dest, elsewhere;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(src / name, std::string(100'000, name[0]));
    Child child;
    const std::string marker = elsewhere / "ready";
    ASSERT_TRUE(start_child(child, "run \"" + src.path() + "\" \"" + dest.path() + "\" \"" + marker + "\"", marker));
    ASSERT_TRUE(::TerminateProcess(child.process.hProcess, 9));
    ASSERT_EQ(::WaitForSingleObject(child.process.hProcess, 10'000), WAIT_OBJECT_0);
    // What a killed process held open goes as the system closes its handles.
    std::vector<std::string> left;
    for (int waited = 0; waited < 50; ++waited) {
        left = sorted_entries(dest.path());
        if (left.size() == 1) break;
        ::Sleep(100);
    }
    EXPECT_EQ(left, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(read_file(dest / "a.txt"), std::string(100'000, 'a'));
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

// A hidden temporary file a killed run left (should the system not have
// removed it) goes at the next run into the folder when it is this
// machine's and its process is gone; another machine's stays, and so does
// one of a machine of the same name with another identity or boot (a PC
// cloned from the same image).
TEST(WindowsFiles, StaleTemporariesOfGoneProcessesGoAtTheNextRun) {
    TempDir dest;
    Child gone;
    ASSERT_FALSE(start_child(gone, "", dest / "never"));  // it ends at once
    const TemporaryOwner here = this_process();
    EXPECT_EQ(here.space.size(), 8u);
    const std::string dead = temporary_name({here.machine, here.space, gone.process.dwProcessId}, 3);
    const std::string alive = temporary_name(here, 3);
    const std::string other = temporary_name({"other-pc", here.space, gone.process.dwProcessId}, 4);
    const std::string clone = temporary_name({here.machine, space_label("a clone"), gone.process.dwProcessId}, 5);
    for (const std::string& name : {dead, alive, other, clone, std::string("a.jpg")}) write_file(dest / name, "leftover");
    remove_stale_temporaries(dest.path());
    std::vector<std::string> expected{alive, other, clone, "a.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted_entries(dest.path()), expected);
}

}  // namespace
}  // namespace orvanta
