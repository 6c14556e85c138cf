#include <windows.h>

#include "files/system_errors.h"
#include "files/wide_paths.h"

namespace orvanta {

int last_system_error() noexcept { return static_cast<int>(::GetLastError()); }

// In the language the user's Windows speaks.
std::string describe_system_error(int code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "Windows error " + std::to_string(static_cast<unsigned>(code));
    std::wstring wide(text, length);
    ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    return to_utf8(wide);
}

int cancelled_error() noexcept { return ERROR_CANCELLED; }

bool is_out_of_room(int code) noexcept {
    constexpr int kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == kDiskQuotaExceeded;
}

}  // namespace orvanta
