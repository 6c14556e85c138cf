#include <windows.h>

#include "files/folder_listing.h"
#include "files/paths.h"
#include "files/wide_paths.h"

namespace orvanta {

namespace {

WIN32_FIND_DATAW& entry_in(const std::unique_ptr<char[]>& buffer) {
    return *reinterpret_cast<WIN32_FIND_DATAW*>(buffer.get());
}

// Junctions and symbolic links lead elsewhere and are not walked into, as
// links are not on Linux. Other reparse points on folders (cloud files'
// placeholders, deduplicated data) are the folders themselves.
bool is_link(DWORD attributes, DWORD reparse_tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparse_tag == IO_REPARSE_TAG_MOUNT_POINT || reparse_tag == IO_REPARSE_TAG_SYMLINK);
}

}  // namespace

FolderLister::FolderLister() : buffer_(std::make_unique_for_overwrite<char[]>(sizeof(WIN32_FIND_DATAW))) {}

void* FolderLister::open_folder(const std::string& path, bool follow_link) {
    const std::wstring folder = system_path(path);
    if (!follow_link) {
        // The search itself would go through a link given as the folder.
        WIN32_FIND_DATAW self{};
        const HANDLE found = ::FindFirstFileExW(folder.c_str(), FindExInfoBasic, &self, FindExSearchNameMatch,
                                                nullptr, 0);
        if (found == INVALID_HANDLE_VALUE) return nullptr;
        ::FindClose(found);
        if (is_link(self.dwFileAttributes, self.dwReserved0)) return nullptr;
    }
    const std::wstring pattern = folder + (folder.ends_with(L'\\') ? L"*" : L"\\*");
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry_in(buffer_),
                                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return nullptr;
    take_entry();
    return search;
}

bool FolderLister::read_batch(void* search) {
    if (!::FindNextFileW(search, &entry_in(buffer_))) return false;
    take_entry();
    return true;
}

void FolderLister::close_folder(void* search) { ::FindClose(search); }

void FolderLister::take_entry() {
    const WIN32_FIND_DATAW& entry = entry_in(buffer_);
    to_utf8(entry.cFileName, name_);
    if (is_link(entry.dwFileAttributes, entry.dwReserved0)) {
        kind_ = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::link_to_folder : EntryKind::candidate;
    } else {
        kind_ = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::candidate;
    }
}

}  // namespace orvanta
