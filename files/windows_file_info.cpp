#include "files/windows_file_info.h"

#include <windows.h>

namespace orvanta {

namespace {

// FILETIME counts 100 ns steps.
std::int64_t nanoseconds(LARGE_INTEGER time) { return time.QuadPart * 100; }

}  // namespace

FileState handle_state(NativeHandle handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return {static_cast<int>(::GetLastError())};
    }
    FileMode mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // Opened as itself (not followed), a link or junction stays a link.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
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
