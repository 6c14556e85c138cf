// The reduction helpers on Windows: started with their pipe and the job
// object, photos handed back as handles, and a helper killed mid-photo or
// left by a killed program.
#include <windows.h>
#include <winternl.h>
#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "app/helper_process.h"
#include "app/imaging_helpers.h"
#include "files/shared_bytes.h"
#include "files/file_error.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/temp_tree.h"
#include "tests/support/windows_child.h"

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using testing::Child;
using testing::TempDir;
using testing::make_jpeg;
using testing::make_photo_like;
using testing::read_bytes;
using testing::read_jpeg;
using testing::own_folder;
using testing::sorted_entries;
using testing::start_child;
using testing::write_bytes;

std::string helper_path() { return own_folder() + "\\orvanta-imaging-helper.exe"; }

// The helpers whose parent is the process given.
std::vector<DWORD> helpers_of(DWORD parent) {
    std::vector<DWORD> found;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && std::wstring_view(entry.szExeFile).ends_with(L"orvanta-imaging-helper.exe")) {
            found.push_back(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    return found;
}

// The helpers of the parent once count are up, as they start off the
// calling thread; fewer after ten seconds.
std::vector<DWORD> helpers_once_up(DWORD parent, std::size_t count) {
    std::vector<DWORD> found = helpers_of(parent);
    for (int attempt = 0; attempt < 1000 && found.size() < count; ++attempt) {
        ::Sleep(10);
        found = helpers_of(parent);
    }
    return found;
}

bool ended_within(DWORD pid, DWORD milliseconds) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return true;
    const bool ended = ::WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// The current user's security identifier, as text.
std::wstring current_user_sid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    wchar_t* text = nullptr;
    std::wstring sid;
    if (::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
        sid = text;
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

// Windows' default for a pipe lets others in the session read it, and an
// administrator or the system open it; the helper's lets the current user
// alone do anything with it.
TEST(WindowsHelpers, TheHelpersPipeAdmitsTheCurrentUserAlone) {
    const HelperProcess helper(helper_path());
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(helper.channel().channel, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    wchar_t* sid = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &sid));
    EXPECT_EQ(std::wstring(sid), current_user_sid());
    ::LocalFree(sid);
    ::LocalFree(descriptor);
}

// The helper holds no handle that leads to the program: of every handle in
// its table, taken out of it one by one, none is the program's process.
// What a helper hands the program, the program takes out of the helper.
TEST(WindowsHelpers, AHelperHoldsNoHandleToTheProgram) {
    ImagingHelpers helpers(helper_path());
    helpers.start(1);
    const std::vector<DWORD> started = helpers_once_up(::GetCurrentProcessId(), 1);
    ASSERT_EQ(started.size(), 1u);
    const HANDLE helper = ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, started[0]);
    ASSERT_NE(helper, nullptr);
    int seen = 0;
    for (std::uintptr_t value = 4; value < 16384; value += 4) {
        HANDLE copy = nullptr;
        if (!::DuplicateHandle(helper, reinterpret_cast<HANDLE>(value), ::GetCurrentProcess(), &copy, 0, FALSE,
                               DUPLICATE_SAME_ACCESS)) {
            continue;
        }
        ++seen;
        EXPECT_NE(::GetProcessId(copy), ::GetCurrentProcessId()) << "handle " << value << " is the program's process";
        ::CloseHandle(copy);
    }
    ::CloseHandle(helper);
    EXPECT_GT(seen, 0);  // the table was there to look through

    TempDir dir;
    write_bytes(dir / "photo.jpg", make_jpeg(make_photo_like(400, 300, 3)));
    PreparedFile file = helpers.reduce({dir / "photo.jpg", dir / "small.jpg"}, {true, ResizeMode::pixel, "100"}, 1);
    file.commit();
    EXPECT_EQ(read_jpeg(read_bytes(dir / "small.jpg")).width, 100);
}

bool under_wine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// A token's information of one class, as bytes.
std::vector<char> token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<char> bytes(size);
    if (size == 0 || !::GetTokenInformation(token, kind, bytes.data(), size, &size)) bytes.clear();
    return bytes;
}

// A helper starts with a token that can open nothing (every SID deny-only,
// the null SID its one restricting SID, low integrity) and with its
// mitigation policies. Wine 8 keeps neither: it runs the helper with the
// program's own token (NtFilterToken ignores restricting SIDs, the
// integrity level is a stub, CreateProcessAsUserW takes no token) and
// answers every mitigation policy as off (GetProcessMitigationPolicy is a
// stub; the creation attributes are "unsupported"), nor does it keep a
// job's interface limits; there this test checks only what Wine enforces,
// that the helper runs and reduces photos so started.
TEST(WindowsHelpers, AHelperStartsLockedDown) {
    const HelperProcess helper(helper_path());
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, helper.id());
    ASSERT_NE(process, nullptr);
    const UniqueHandle owned_process(process);
    if (under_wine()) GTEST_SKIP() << "Wine keeps neither a process's token nor its mitigation policies";

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(process, TOKEN_QUERY, &token));
    const UniqueHandle owned_token(token);
    const std::vector<char> level = token_information(token, TokenIntegrityLevel);
    ASSERT_FALSE(level.empty());
    const PSID level_sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(level.data())->Label.Sid;
    EXPECT_EQ(*::GetSidSubAuthority(level_sid, 0), static_cast<DWORD>(SECURITY_MANDATORY_LOW_RID));
    const std::vector<char> restricting = token_information(token, TokenRestrictedSids);
    ASSERT_FALSE(restricting.empty());
    const auto* restricting_sids = reinterpret_cast<const TOKEN_GROUPS*>(restricting.data());
    ASSERT_EQ(restricting_sids->GroupCount, 1u);
    wchar_t* text = nullptr;
    ASSERT_TRUE(::ConvertSidToStringSidW(restricting_sids->Groups[0].Sid, &text));
    EXPECT_EQ(std::wstring(text), L"S-1-0-0");
    ::LocalFree(text);
    const std::vector<char> group_bytes = token_information(token, TokenGroups);
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(group_bytes.data());
    for (DWORD index = 0; index < groups->GroupCount; ++index) {
        const DWORD attributes = groups->Groups[index].Attributes;
        if ((attributes & SE_GROUP_INTEGRITY) != 0) continue;
        EXPECT_TRUE((attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0 || (attributes & SE_GROUP_ENABLED) == 0)
            << "group " << index << " grants access";
    }

    PROCESS_MITIGATION_DYNAMIC_CODE_POLICY dynamic{};
    ASSERT_TRUE(::GetProcessMitigationPolicy(process, ProcessDynamicCodePolicy, &dynamic, sizeof dynamic));
    EXPECT_TRUE(dynamic.ProhibitDynamicCode);
    PROCESS_MITIGATION_SYSTEM_CALL_DISABLE_POLICY calls{};
    ASSERT_TRUE(::GetProcessMitigationPolicy(process, ProcessSystemCallDisablePolicy, &calls, sizeof calls));
    EXPECT_TRUE(calls.DisallowWin32kSystemCalls);
    PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY extensions{};
    ASSERT_TRUE(::GetProcessMitigationPolicy(process, ProcessExtensionPointDisablePolicy, &extensions,
                                             sizeof extensions));
    EXPECT_TRUE(extensions.DisableExtensionPoints);
    PROCESS_MITIGATION_STRICT_HANDLE_CHECK_POLICY handles{};
    ASSERT_TRUE(::GetProcessMitigationPolicy(process, ProcessStrictHandleCheckPolicy, &handles, sizeof handles));
    EXPECT_TRUE(handles.RaiseExceptionOnInvalidHandleReference);
    PROCESS_MITIGATION_IMAGE_LOAD_POLICY images{};
    ASSERT_TRUE(::GetProcessMitigationPolicy(process, ProcessImageLoadPolicy, &images, sizeof images));
    EXPECT_TRUE(images.NoLowMandatoryLabelImages);
    EXPECT_TRUE(images.PreferSystem32Images);
    PROCESS_MITIGATION_CHILD_PROCESS_POLICY children{};
    ASSERT_TRUE(::GetProcessMitigationPolicy(process, ProcessChildProcessPolicy, &children, sizeof children));
    EXPECT_TRUE(children.NoChildProcessCreation);
    BOOL in_job = FALSE;
    ASSERT_TRUE(::IsProcessInJob(process, nullptr, &in_job));
    EXPECT_TRUE(in_job);
}

// A photo's block reaches a helper for reading alone: a writable view of it
// is refused (Wine enforces a handle's access as Windows does), and what
// the helper was given is read-only (its granted access is the view's).
TEST(WindowsHelpers, APhotosBlockIsGivenForReadingAlone) {
    std::optional<SharedBytes> block = SharedBytes::create(4096);
    ASSERT_TRUE(block.has_value());
    block->bytes()[0] = 42;
    const UniqueHandle reading = block->reading_handle();
    ASSERT_TRUE(reading);
    EXPECT_EQ(::MapViewOfFile(reading.get(), FILE_MAP_WRITE, 0, 0, 4096), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    void* view = ::MapViewOfFile(reading.get(), FILE_MAP_READ, 0, 0, 4096);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(static_cast<const std::uint8_t*>(view)[0], 42);
    ::UnmapViewOfFile(view);

    // Handed on as the channel hands it to a helper (its access kept), it
    // is still the view's alone.
    HANDLE given = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), reading.get(), ::GetCurrentProcess(), &given, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    const UniqueHandle owned_given(given);
    PUBLIC_OBJECT_BASIC_INFORMATION basics{};
    ASSERT_EQ(::NtQueryObject(given, ObjectBasicInformation, &basics, sizeof basics, nullptr), 0);
    EXPECT_EQ(basics.GrantedAccess, static_cast<ACCESS_MASK>(FILE_MAP_READ));
    EXPECT_EQ(::MapViewOfFile(given, FILE_MAP_WRITE, 0, 0, 4096), nullptr);
}

// Once a run is over, the helpers that wait for a photo end: the memory
// each keeps for its next photo (up to 256 MiB) goes back to the system.
TEST(WindowsHelpers, IdleHelpersEndOnceARunIsOver) {
    ImagingHelpers helpers(helper_path());
    helpers.start(2);
    const std::vector<DWORD> started = helpers_once_up(::GetCurrentProcessId(), 2);
    ASSERT_EQ(started.size(), 2u);
    helpers.end_idle();
    for (const DWORD pid : started) EXPECT_TRUE(ended_within(pid, 5000)) << pid;
    EXPECT_TRUE(helpers_of(::GetCurrentProcessId()).empty());
}

// A photo whose every scan is decoded again, many times: seconds of work.
std::vector<std::uint8_t> slow_photo() { return testing::make_repeated_scan_jpeg(make_photo_like(2000, 1500, 3), 150); }

TEST(WindowsHelpers, APhotoIsReducedInAHelperAndWrittenByTheProgram) {
    TempDir dir;
    write_bytes(dir / "photo.jpg", make_jpeg(make_photo_like(800, 600, 3)));
    write_bytes(dir / "text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'});
    ImagingHelpers helpers(helper_path());
    PreparedFile file = helpers.reduce({dir / "photo.jpg", dir / "small.jpg"}, {true, ResizeMode::pixel, "200"}, 2);
    // Until it is put in place, only a hidden temporary file stands there.
    EXPECT_EQ(sorted_entries(dir.path()).size(), 3u);
    file.commit();
    const testing::JpegFacts facts = read_jpeg(read_bytes(dir / "small.jpg"));
    EXPECT_EQ(facts.width, 200);
    EXPECT_EQ(facts.height, 150);
    // The same helper's next photo fails with its own sentence.
    try {
        helpers.reduce({dir / "text.jpg", dir / "out.jpg"}, {true, ResizeMode::pixel, "200"}, 1);
        ADD_FAILURE() << "a text file was reduced";
    } catch (const FileError& error) {
        EXPECT_THAT(error.what(), HasSubstr("画像として読み込めません"));
    }
    EXPECT_EQ(sorted_entries(dir.path()), (std::vector<std::string>{"photo.jpg", "small.jpg", "text.jpg"}));
    EXPECT_EQ(helpers_of(::GetCurrentProcessId()).size(), 1u);
}

TEST(WindowsHelpers, AHelperKilledMidPhotoFailsOnlyThatPhoto) {
    TempDir dir;
    write_bytes(dir / "slow.jpg", slow_photo());
    write_bytes(dir / "photo.jpg", make_jpeg(make_photo_like(400, 300, 3)));
    ImagingHelpers helpers(helper_path());
    auto slow = std::async(std::launch::async, [&] {
        try {
            helpers.reduce({dir / "slow.jpg", dir / "out_slow.jpg"}, {true, ResizeMode::percent, "50"}, 1);
            return std::string("reduced");
        } catch (const FileError& error) {
            return std::string(error.what());
        }
    });
    std::vector<DWORD> running;
    for (int waited = 0; waited < 100 && running.empty(); ++waited) {
        ::Sleep(50);
        running = helpers_of(::GetCurrentProcessId());
    }
    ASSERT_EQ(running.size(), 1u);
    ::Sleep(300);
    const HANDLE helper = ::OpenProcess(PROCESS_TERMINATE, FALSE, running[0]);
    ASSERT_NE(helper, nullptr);
    ::TerminateProcess(helper, 9);
    ::CloseHandle(helper);

    EXPECT_THAT(slow.get(), HasSubstr("終了コード 9"));
    PreparedFile next = helpers.reduce({dir / "photo.jpg", dir / "out.jpg"}, {true, ResizeMode::pixel, "100"}, 1);
    next.commit();
    EXPECT_EQ(sorted_entries(dir.path()), (std::vector<std::string>{"out.jpg", "photo.jpg", "slow.jpg"}));
}

TEST(WindowsHelpers, NoHelperOutlivesAProgramThatWasKilled) {
    TempDir dir;
    write_bytes(dir / "slow.jpg", slow_photo());
    const std::string marker = dir / "ready";
    Child child;
    start_child(child,
                "helper \"" + helper_path() + "\" \"" + (dir / "slow.jpg") + "\" \"" + (dir / "out.jpg") + "\" \"" +
                    marker + "\"",
                marker);
    const std::vector<DWORD> helpers = helpers_of(child.process.dwProcessId);
    ASSERT_EQ(helpers.size(), 1u);
    ::TerminateProcess(child.process.hProcess, 9);
    ::WaitForSingleObject(child.process.hProcess, 10'000);
    EXPECT_TRUE(ended_within(helpers[0], 10'000));
    // The file the helper was writing went with it.
    for (int waited = 0; waited < 50 && sorted_entries(dir.path()).size() > 2; ++waited) ::Sleep(100);
    EXPECT_EQ(sorted_entries(dir.path()), (std::vector<std::string>{"ready", "slow.jpg"}));
}

}  // namespace
}  // namespace orvanta
