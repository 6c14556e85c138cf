#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "app/app_messages.h"
#include "app/helper_process.h"
#include "files/file_error.h"
#include "files/windows_support.h"
#include "imaging/api/module_api.h"

namespace orvanta {

namespace {

// The exit code of a helper the program ended.
constexpr UINT kEndedExitCode = 0xC0DE;

// The program's one job object for its helpers: a memory limit for each,
// and killed with the job's last handle, which only the program holds, so
// no helper outlives it. Made once, kept for the program's life; null
// where either could not be set, and then no helper is started.
HANDLE helper_job() {
    static const HANDLE job = [] {
        const HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        limits.ProcessMemoryLimit = static_cast<SIZE_T>(HelperProcess::kHelperMemoryLimit);
        if (!::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(made);
            ::SetLastError(error);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

// The list of handles a helper inherits, and nothing else the program may
// hold as inheritable (another library's, another thread's).
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            const DWORD error = ::GetLastError();
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
            ::SetLastError(error);
        }
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    ~InheritedHandles() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }

    // Null when it could not be made.
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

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
    const InheritedHandles inherits({child_end.get()});
    if (inherits.get() == nullptr) fail();
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = inherits.get();
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so it never runs outside it.
    const HANDLE job = helper_job();
    if (job == nullptr) fail();
    if (!::CreateProcessW(program_path.c_str(), command.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                          &startup.StartupInfo, &started)) {
        fail();
    }
    started_->process = UniqueHandle(started.hProcess);
    const UniqueHandle thread(started.hThread);
    if (!::AssignProcessToJobObject(job, started.hProcess)) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(started.hProcess, kEndedExitCode);
        ::SetLastError(error);
        fail();
    }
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
