#include <windows.h>

#include "files/file_state.h"
#include "files/unique_handle.h"
#include "files/windows_support.h"
#include "files/requests_under_way.h"

namespace orvanta {

FileState file_state(const std::string& path, bool follow_links) {
    const AwaitingAnswer awaiting;
    // Opened for its attributes only, sharing everything, so a file other
    // programs hold open is looked at all the same.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const UniqueHandle file(::CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, flags, nullptr));
    if (!file) return {static_cast<int>(::GetLastError())};
    return handle_state(file.get());
}

std::uint64_t device_of(const std::string& folder) {
    const AwaitingAnswer awaiting;
    const FileState state = file_state(folder);
    return state.error == 0 ? state.device : 0;
}

}  // namespace orvanta
