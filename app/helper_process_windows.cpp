#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <mutex>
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
// no helper outlives it. Made once, kept for the program's life.
HANDLE helper_job() {
    static const HANDLE job = [] {
        const HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        limits.ProcessMemoryLimit = static_cast<SIZE_T>(HelperProcess::kHelperMemoryLimit);
        ::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return made;
    }();
    return job;
}

std::wstring next_pipe_name() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\orvanta-helper-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

// Only one thread at a time makes handles to be inherited, so a helper
// started on another thread never inherits them.
std::mutex inheritance;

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

    const std::lock_guard lock(inheritance);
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
    // The helper hands its prepared files into the program's process.
    HANDLE program = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &program,
                           PROCESS_DUP_HANDLE, TRUE, 0)) {
        fail();
    }
    const UniqueHandle program_for_child(program);

    std::wstring command = L"\"" + system_path(path) + L"\" --channel " +
                           std::to_wstring(handle_to_number(child_end.get())) + L" --program " +
                           std::to_wstring(handle_to_number(program));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so it never runs outside it.
    if (!::CreateProcessW(system_path(path).c_str(), command.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
        fail();
    }
    started_->process = UniqueHandle(started.hProcess);
    const UniqueHandle thread(started.hThread);
    const HANDLE job = helper_job();
    if (job == nullptr || !::AssignProcessToJobObject(job, started.hProcess)) {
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
