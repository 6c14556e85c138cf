#include <windows.h>

#include <optional>

#include "files/folder_listing.h"
#include "files/windows_support.h"
#include "files/requests_under_way.h"

namespace orvanta {

namespace {

// Junctions and symbolic links lead elsewhere and are not walked into, as
// links are not on Linux (is_link).
EntryKind kind_of(const WIN32_FIND_DATAW& entry) {
    const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (is_link(entry.dwFileAttributes, entry.dwReserved0)) return folder ? EntryKind::link_to_folder : EntryKind::candidate;
    return folder ? EntryKind::folder : EntryKind::candidate;
}

struct SearchHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~SearchHandle() {
        if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
    }
};

}  // namespace

struct FolderLister::Buffer {
    WIN32_FIND_DATAW entry{};  // the system's record of the entry
    std::string name;          // its name in UTF-8
};

FolderLister::FolderLister() : buffer_(std::make_unique<Buffer>()) {}

FolderLister::~FolderLister() = default;

// The system fetches entries in large batches behind each call.
int FolderLister::list(const std::string& path, bool follow_link, const Visit& visit) {
    // Each batch the system fetches is one request.
    std::optional<AwaitingAnswer> awaiting(std::in_place);
    const std::wstring folder = system_path(path);
    if (!follow_link) {
        // The search itself would go through a link given as the folder.
        WIN32_FIND_DATAW self{};
        const SearchHandle found{::FindFirstFileExW(folder.c_str(), FindExInfoBasic, &self, FindExSearchNameMatch,
                                                    nullptr, 0)};
        if (found.handle == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
        if (is_link(self.dwFileAttributes, self.dwReserved0)) return ERROR_CANT_ACCESS_FILE;
    }
    const std::wstring pattern = folder + (folder.ends_with(L'\\') ? L"*" : L"\\*");
    WIN32_FIND_DATAW& entry = buffer_->entry;
    const SearchHandle search{::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                                 nullptr, FIND_FIRST_EX_LARGE_FETCH)};
    if (search.handle == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
    do {
        to_utf8(entry.cFileName, buffer_->name);
        if (buffer_->name == "." || buffer_->name == "..") continue;
        visit(std::string_view(buffer_->name), kind_of(entry));
    } while (awaiting.emplace(), ::FindNextFileW(search.handle, &entry));
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

}  // namespace orvanta
