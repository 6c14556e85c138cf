#include <windows.h>

#include <atomic>
#include <mutex>

#include "app/app_messages.h"
#include "app/helper_process.h"
#include "files/file_error.h"
#include "files/wide_paths.h"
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

}  // namespace

HelperProcess::HelperProcess(const std::string& path) {
    const auto fail = [&path] {
        throw FileError(app_messages::helper_start_failed(path, static_cast<int>(::GetLastError())));
    };
    const std::wstring name = next_pipe_name();
    pipe_ = UniqueHandle(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kMaxChannelMessage + 16, kMaxChannelMessage + 16, 0, nullptr));
    if (!pipe_) fail();

    const std::lock_guard lock(inheritance);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const UniqueHandle child_end(
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr));
    if (!child_end) fail();
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(child_end.get(), &mode, nullptr, nullptr)) fail();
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
    process_ = UniqueHandle(started.hProcess);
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
        ::TerminateProcess(process_.get(), kEndedExitCode);
        ::WaitForSingleObject(process_.get(), INFINITE);
    }
}

ChannelEnd HelperProcess::channel() const { return {pipe_.get(), process_.get()}; }

bool HelperProcess::running() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

void HelperProcess::kill() const { ::TerminateProcess(process_.get(), kEndedExitCode); }

std::string HelperProcess::describe_end(bool ended_by_program) {
    if (::WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) return app_messages::helper_unresponsive();
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    if (ended_by_program) return app_messages::helper_interrupted();
    // An unhandled exception ends a process with its NTSTATUS, 0xC...
    if ((code & 0xC0000000u) == 0xC0000000u) return app_messages::helper_crashed_with(code);
    return app_messages::helper_exited(static_cast<int>(code));
}

}  // namespace orvanta
