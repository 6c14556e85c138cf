#include <windows.h>

#include <algorithm>
#include <iterator>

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

namespace {

// OneDrive's and other cloud folders' codes (ERROR_CLOUD_FILE_*), which
// MinGW's headers lack: the sync root's metadata, the provider not
// running or ended, the file not in sync, the network unavailable, the
// request aborted, cancelled or timed out, and the like.
bool cloud_file_code(int code) {
    constexpr int kCodes[] = {358, 362, 363, 364, 365, 366, 374, 375, 377, 378, 379, 380, 381, 382, 383, 386,
                              387, 388, 389, 390, 391, 392, 393, 394, 395, 396, 397, 398, 404, 426, 475};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

}  // namespace

ErrorKind error_kind(int code) noexcept {
    // Codes MinGW's headers lack.
    constexpr int kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED
    constexpr int kVirusInfected = 225;       // ERROR_VIRUS_INFECTED
    constexpr int kVirusDeleted = 226;        // ERROR_VIRUS_DELETED
    if (cloud_file_code(code)) return ErrorKind::cloud;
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
        case ERROR_HOST_UNREACHABLE:
        case ERROR_CONNECTION_REFUSED:
        case ERROR_REM_NOT_LIST:
        case ERROR_NETWORK_BUSY:
        case ERROR_NO_NETWORK:
        case ERROR_BAD_NET_RESP:
        case ERROR_NOT_CONNECTED:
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

bool folder_protection_may_block(int code) noexcept {
    if (code != ERROR_ACCESS_DENIED) return false;
    // Turned on: 1 blocks (2 only audits), by policy or in Windows Security.
    constexpr const wchar_t* kKeys[] = {
        L"SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access",
        L"SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access",
    };
    for (const wchar_t* key : kKeys) {
        DWORD value = 0;
        DWORD size = sizeof value;
        if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, L"EnableControlledFolderAccess", RRF_RT_REG_DWORD, nullptr, &value,
                           &size) == ERROR_SUCCESS) {
            return value == 1;
        }
    }
    return false;
}

bool is_name_taken(int code) noexcept { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

int name_taken_error() noexcept { return ERROR_FILE_EXISTS; }

}  // namespace orvanta
