/*
 * Starts the helper program that stands beside the running test program and waits for its marker
 * file. A Child owns the process from then on: its destructor kills it and closes both handles,
 * even when start_child gave up waiting.
 */
#include "tests/support/windows_child.h"

#include "files/windows_support.h"

namespace orvanta::testing {

std::string own_folder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::string text = to_utf8(std::wstring_view(path, length));
    return text.substr(0, text.find_last_of('\\'));
}

Child::~Child() {
    // Null when no process was ever started, so there is nothing to end.
    if (process.hProcess == nullptr) return;
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 10'000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
}

bool start_child(Child& child, const std::string& arguments, const std::string& marker) {
    std::wstring command = L"\"" + to_wide(own_folder()) + L"\\windows_test_child.exe\" " + to_wide(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, hence the mutable buffer.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &child.process)) {
        return false;
    }
    // 600 rounds of up to 100 ms make the minute. A marker that already exists counts at once, so
    // the caller must pass a fresh path.
    for (int waited = 0; waited < 600; ++waited) {
        if (::GetFileAttributesW(system_path(marker).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        if (::WaitForSingleObject(child.process.hProcess, 100) == WAIT_OBJECT_0) return false;
    }
    return false;
}

}  // namespace orvanta::testing
