#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "app/app_messages.h"
#include "app/helper_process.h"
#include "files/file_system_facts.h"
#include "files/paths.h"
#include "files/file_error.h"
#include "files/windows_support.h"
#include "imaging/api/module_api.h"

namespace orvanta {

namespace {

// The exit code of a helper the program ended.
constexpr UINT kEndedExitCode = 0xC0DE;

// A helper's own job object: a memory limit, the helper its one process
// (it starts no other), no access to the user's desktop, clipboard, global
// atoms or system settings, and killed with the job's last handle, which
// only the program holds, so no helper outlives it. Null where the limits
// that keep the program safe (memory, the end with the program) could not
// be set; the others are left to what the system enforces.
UniqueHandle helper_job() {
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(HelperProcess::kHelperMemoryLimit);
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const DWORD error = ::GetLastError();
        job.reset();
        ::SetLastError(error);
        return job;
    }
    JOBOBJECT_BASIC_UI_RESTRICTIONS interface_limits{};
    interface_limits.UIRestrictionsClass = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                                           JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                                           JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                                           JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
    ::SetInformationJobObject(job.get(), JobObjectBasicUIRestrictions, &interface_limits, sizeof interface_limits);
    return job;
}

// The mitigation policies a helper is created with: it needs no window
// (no win32k calls), no fonts of its own, no code made at run time, no
// DLL but the system's and those beside it, no extension DLLs injected,
// and no child process; a handle it misuses ends it. DLLs off a share are
// refused too, unless the program itself was started from one.
DWORD64 helper_mitigations(const std::string& helper_path) {
    DWORD64 policies = PROCESS_CREATION_MITIGATION_POLICY_STRICT_HANDLE_CHECKS_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_WIN32K_SYSTEM_CALL_DISABLE_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_EXTENSION_POINT_DISABLE_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_PROHIBIT_DYNAMIC_CODE_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_FONT_DISABLE_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_NO_LOW_LABEL_ALWAYS_ON |
                       PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_PREFER_SYSTEM32_ALWAYS_ON;
    if (!on_remote_file_system(parent_folder(helper_path))) {
        policies |= PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_NO_REMOTE_ALWAYS_ON;
    }
    return policies;
}

// How a helper is created: the list of handles it inherits, and nothing
// else the program may hold as inheritable (another library's, another
// thread's); its mitigation policies and the refusal of child processes,
// where the system has them (Windows 10 and later), unless none are asked
// for.
class StartAttributes {
public:
    StartAttributes(std::vector<HANDLE> handles, DWORD64 mitigations)
        : handles_(std::move(handles)), mitigations_(mitigations) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 3, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 3, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            const DWORD error = ::GetLastError();
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
            ::SetLastError(error);
            return;
        }
        if (mitigations_ == 0) return;
        ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY, &mitigations_,
                                    sizeof mitigations_, nullptr, nullptr);
        ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_CHILD_PROCESS_POLICY, &child_policy_,
                                    sizeof child_policy_, nullptr, nullptr);
    }
    StartAttributes(const StartAttributes&) = delete;
    StartAttributes& operator=(const StartAttributes&) = delete;
    ~StartAttributes() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }

    // Null when it could not be made.
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    DWORD64 mitigations_;
    DWORD child_policy_ = PROCESS_CREATION_CHILD_PROCESS_RESTRICTED;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The SID of a well-known account or integrity level, as text.
struct OwnedSid {
    explicit OwnedSid(const wchar_t* text) { ::ConvertStringSidToSidW(text, &sid); }
    OwnedSid(const OwnedSid&) = delete;
    OwnedSid& operator=(const OwnedSid&) = delete;
    ~OwnedSid() { ::LocalFree(sid); }
    PSID sid = nullptr;
};

// Brings a token down to low integrity: whatever it can still open, it
// cannot write to what a user's programs own (Windows' no-write-up).
bool set_low_integrity(HANDLE token) {
    const OwnedSid low(L"S-1-16-4096");
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Sid = low.sid;
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    return low.sid != nullptr && ::SetTokenInformation(token, TokenIntegrityLevel, &label,
                                                       sizeof label + ::GetLengthSid(low.sid));
}

// The two tokens a helper runs with, made from the program's own. Its
// process has the locked-down one: every SID of the user's deny-only, no
// privilege, and the null SID alone to be granted access by, so that it
// can open nothing of the user's, nor anything else, at low integrity.
// Its first thread starts impersonating the loading one, which has the
// user's access (restricted to the SIDs it already has, as Windows asks of
// a token that a restricted process may impersonate) at low integrity,
// until the module and its DLLs are loaded (helper_platform_windows.cpp).
struct HelperTokens {
    UniqueHandle locked_down;
    UniqueHandle loading;
};

std::optional<HelperTokens> helper_tokens() {
    HANDLE own = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &own)) {
        return std::nullopt;
    }
    const UniqueHandle own_token(own);
    DWORD size = 0;
    ::GetTokenInformation(own, TokenGroups, nullptr, 0, &size);
    std::vector<char> group_bytes(size);
    ::GetTokenInformation(own, TokenUser, nullptr, 0, &size);
    std::vector<char> user_bytes(size);
    if (group_bytes.empty() || user_bytes.empty() ||
        !::GetTokenInformation(own, TokenGroups, group_bytes.data(), static_cast<DWORD>(group_bytes.size()), &size) ||
        !::GetTokenInformation(own, TokenUser, user_bytes.data(), static_cast<DWORD>(user_bytes.size()), &size)) {
        return std::nullopt;
    }
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(group_bytes.data());
    // The user and every group it has, but its integrity level, which is
    // set apart.
    std::vector<SID_AND_ATTRIBUTES> sids{reinterpret_cast<const TOKEN_USER*>(user_bytes.data())->User};
    for (DWORD index = 0; index < groups->GroupCount; ++index) {
        const SID_AND_ATTRIBUTES& group = groups->Groups[index];
        if ((group.Attributes & SE_GROUP_INTEGRITY) == 0 && (group.Attributes & SE_GROUP_ENABLED) != 0) {
            sids.push_back({group.Sid, 0});
        }
    }
    for (SID_AND_ATTRIBUTES& sid : sids) sid.Attributes = 0;

    const OwnedSid null_sid(L"S-1-0-0");
    if (null_sid.sid == nullptr) return std::nullopt;
    SID_AND_ATTRIBUTES nobody{null_sid.sid, 0};
    HANDLE locked_down = nullptr;
    if (!::CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, static_cast<DWORD>(sids.size()), sids.data(), 0,
                                 nullptr, 1, &nobody, &locked_down)) {
        return std::nullopt;
    }
    HelperTokens tokens{UniqueHandle(locked_down), {}};
    HANDLE same_access = nullptr;
    if (!::CreateRestrictedToken(own, 0, 0, nullptr, 0, nullptr, static_cast<DWORD>(sids.size()), sids.data(),
                                 &same_access)) {
        return std::nullopt;
    }
    const UniqueHandle same_access_token(same_access);
    HANDLE loading = nullptr;
    if (!::DuplicateTokenEx(same_access, TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT, nullptr,
                            SecurityImpersonation, TokenImpersonation, &loading)) {
        return std::nullopt;
    }
    tokens.loading = UniqueHandle(loading);
    if (!set_low_integrity(tokens.locked_down.get()) || !set_low_integrity(tokens.loading.get())) return std::nullopt;
    return tokens;
}

std::wstring next_pipe_name() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\orvanta-helper-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

// A security descriptor that gives the current user alone any access:
// Windows' default for a pipe lets others read it and connect to it.
class UserOnly {
public:
    UserOnly() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        const UniqueHandle owned_token(token);
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<char> user(size);
        wchar_t* sid = nullptr;
        if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
            !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            return;
        }
        // Protected (no inherited entries), one entry: all access for the user.
        const std::wstring text = std::wstring(L"D:P(A;;GA;;;") + sid + L")";
        ::LocalFree(sid);
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
    }
    UserOnly(const UserOnly&) = delete;
    UserOnly& operator=(const UserOnly&) = delete;
    ~UserOnly() { ::LocalFree(descriptor_); }

    // Null when it could not be made.
    PSECURITY_DESCRIPTOR get() const { return descriptor_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

struct HelperProcess::Started {
    UniqueHandle process;
    UniqueHandle pipe;
    UniqueHandle job;  // its last handle: closed, it ends the helper
};

HelperProcess::HelperProcess(const std::string& path) : started_(std::make_unique<Started>()) {
    const auto fail = [&path] {
        throw FileError(app_messages::helper_start_failed(path, static_cast<int>(::GetLastError())));
    };
    const std::wstring name = next_pipe_name();
    const UserOnly user_only;
    if (user_only.get() == nullptr) fail();
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), user_only.get(), FALSE};
    UniqueHandle& pipe = started_->pipe;
    pipe = UniqueHandle(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kMaxChannelMessage + 16, kMaxChannelMessage + 16, 0, &security));
    if (!pipe) fail();

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const UniqueHandle child_end(
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr));
    if (!child_end) fail();
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(child_end.get(), &mode, nullptr, nullptr)) fail();
    // The pipe's one instance is connected to the end opened just now, which
    // the helper alone inherits: no other process got in first. (Windows
    // names the process that opened an end, here the program, as its client.)
    ULONG client = 0;
    if (!::GetNamedPipeClientProcessId(pipe.get(), &client)) fail();
    if (client != ::GetCurrentProcessId()) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        fail();
    }
    // Started by its plain path: given the long-path prefix, the loader
    // would take that for the helper's folder, where it looks for DLLs. It
    // gets its end of the pipe and no handle to the program: the program,
    // which owns the helper, takes the files the helper hands it out of the
    // helper's own process.
    std::wstring program_path = to_wide(path);
    std::replace(program_path.begin(), program_path.end(), L'/', L'\\');
    std::wstring command =
        L"\"" + program_path + L"\" --channel " + std::to_wstring(handle_to_number(child_end.get()));
    // Suspended until it is in its job and its first thread has its token,
    // so it never runs outside them. A system that refuses the locked-down
    // start (one without these tokens or policies) has it started as the
    // program's own processes are, still in its job.
    UniqueHandle job = helper_job();
    if (!job) fail();
    PROCESS_INFORMATION started{};
    const DWORD flags = CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT;
    const std::optional<HelperTokens> tokens = helper_tokens();
    bool locked_down = false;
    if (tokens) {
        const StartAttributes attributes({child_end.get()}, helper_mitigations(path));
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = attributes.get();
        locked_down = attributes.get() != nullptr &&
                      ::CreateProcessAsUserW(tokens->locked_down.get(), program_path.c_str(), command.data(), nullptr,
                                             nullptr, TRUE, flags, nullptr, nullptr, &startup.StartupInfo, &started);
        if (locked_down) {
            HANDLE thread = started.hThread;
            if (!::SetThreadToken(&thread, tokens->loading.get())) {
                ::TerminateProcess(started.hProcess, kEndedExitCode);
                ::CloseHandle(started.hThread);
                ::CloseHandle(started.hProcess);
                locked_down = false;
            }
        }
    }
    if (!locked_down) {
        const StartAttributes attributes({child_end.get()}, 0);
        if (attributes.get() == nullptr) fail();
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = attributes.get();
        if (!::CreateProcessW(program_path.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                              &startup.StartupInfo, &started)) {
            fail();
        }
    }
    started_->process = UniqueHandle(started.hProcess);
    const UniqueHandle thread(started.hThread);
    if (!::AssignProcessToJobObject(job.get(), started.hProcess)) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(started.hProcess, kEndedExitCode);
        ::SetLastError(error);
        fail();
    }
    started_->job = std::move(job);
    ::ResumeThread(started.hThread);
}

HelperProcess::~HelperProcess() {
    if (running()) {
        ::TerminateProcess(started_->process.get(), kEndedExitCode);
        ::WaitForSingleObject(started_->process.get(), INFINITE);
    }
}

ChannelEnd HelperProcess::channel() const { return {started_->pipe.get(), started_->process.get()}; }

std::uint32_t HelperProcess::id() const { return ::GetProcessId(started_->process.get()); }

bool HelperProcess::running() const { return ::WaitForSingleObject(started_->process.get(), 0) == WAIT_TIMEOUT; }

void HelperProcess::kill() const { ::TerminateProcess(started_->process.get(), kEndedExitCode); }

std::string HelperProcess::describe_end(bool ended_by_program) {
    const HANDLE process = started_->process.get();
    if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return app_messages::helper_unresponsive();
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    if (ended_by_program) return app_messages::helper_interrupted();
    // An unhandled exception ends a process with its NTSTATUS, 0xC...
    if ((code & 0xC0000000u) == 0xC0000000u) return app_messages::helper_crashed_with(code);
    return app_messages::helper_exited(static_cast<int>(code));
}

}  // namespace orvanta
