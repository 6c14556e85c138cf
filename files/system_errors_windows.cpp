#include <windows.h>

#include "files/system_errors.h"
#include "files/windows_support.h"

namespace orvanta {

int last_system_error() noexcept { return static_cast<int>(::GetLastError()); }

void set_last_system_error(int code) noexcept { ::SetLastError(static_cast<DWORD>(code)); }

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

ErrorKind error_kind(int code) noexcept {
    // Codes MinGW's headers lack.
    constexpr int kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED
    constexpr int kVirusInfected = 225;       // ERROR_VIRUS_INFECTED
    constexpr int kVirusDeleted = 226;        // ERROR_VIRUS_DELETED
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kDiskQuotaExceeded:
        case ERROR_FILE_TOO_LARGE:
            return ErrorKind::no_room;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_NETWORK_ACCESS_DENIED:
            return ErrorKind::not_allowed;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_NOT_READY:      // a drive taken out
        case ERROR_INVALID_DRIVE:  // or unmapped
            return ErrorKind::not_found;
        case kVirusInfected:
        case kVirusDeleted:
            return ErrorKind::antivirus;
        case ERROR_UNEXP_NET_ERR:
        case ERROR_NETNAME_DELETED:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_SEM_TIMEOUT:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_CONNECTION_ABORTED:
        case ERROR_VC_DISCONNECTED:
        case ERROR_DEV_NOT_EXIST:
            return ErrorKind::network;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return ErrorKind::locked;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ErrorKind::name_refused;
        default:
            return ErrorKind::other;
    }
}

bool is_name_taken(int code) noexcept { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

int name_taken_error() noexcept { return ERROR_FILE_EXISTS; }

}  // namespace orvanta
