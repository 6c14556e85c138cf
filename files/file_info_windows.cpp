#include "files/windows_support.h"

#include <windows.h>

namespace orvanta {

namespace {

// FILETIME counts 100 ns steps from 1601; file states count from 1970, as
// on every system.
std::int64_t nanoseconds(LARGE_INTEGER time) {
    constexpr std::int64_t kFrom1601To1970 = 116'444'736'000'000'000;  // in 100 ns steps
    return (time.QuadPart - kFrom1601To1970) * 100;
}

}  // namespace

bool is_link(unsigned long attributes, unsigned long reparse_tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparse_tag == IO_REPARSE_TAG_MOUNT_POINT || reparse_tag == IO_REPARSE_TAG_SYMLINK);
}

bool retry_while_held(const std::function<bool()>& attempt) {
    // About two seconds in all: a scan or a sync holds a file for less.
    // "Access denied" is no hold: the user may not, and waiting changes
    // nothing.
    constexpr DWORD kWaits[] = {20, 50, 100, 200, 400, 600, 700};
    for (const DWORD wait : kWaits) {
        if (attempt()) return true;
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return false;
        ::Sleep(wait);
        ::SetLastError(error);
    }
    return attempt();
}

FileState handle_state(NativeHandle handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return {static_cast<int>(::GetLastError())};
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        return {static_cast<int>(::GetLastError())};
    }
    FileMode mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // Opened as itself (not followed), a link or junction stays a link; a
    // file behind any other reparse point (OneDrive's) is a file.
    if (is_link(info.dwFileAttributes, tag.ReparseTag)) {
        mode |= kModeLink;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        mode |= kModeFolder | 0111;
    } else if (::GetFileType(handle) == FILE_TYPE_DISK) {
        mode |= kModeRegular;
    }
    return {0,
            info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
            (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
            mode,
            info.nNumberOfLinks,
            nanoseconds(basic.LastWriteTime),
            nanoseconds(basic.ChangeTime)};
}

}  // namespace orvanta
