#include <windows.h>

#include "files/destination_care.h"
#include "files/file_state.h"
#include "files/folder_listing.h"
#include "files/paths.h"
#include "files/temporary_names.h"
#include "files/unique_handle.h"
#include "files/wide_paths.h"

namespace orvanta {

namespace {

// A process that cannot be opened for another reason (another user's) may
// still run: only "no such process" counts as gone.
bool process_gone(std::uint64_t pid) {
    const UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

// A file left by a killed run is normally gone already, removed by the
// system with its process's last handle; this is for one that was not.
void remove_stale_temporaries(const std::string& folder) {
    FolderLister lister;
    lister.list(folder, true, [&](std::string_view name, EntryKind kind) {
        const std::uint64_t owner = temporary_owner(name);
        if (owner == 0 || kind != EntryKind::candidate || !process_gone(owner)) return;
        const std::string path = join_path(folder, name);
        if (file_state(path, false).regular()) ::DeleteFileW(system_path(path).c_str());
    });
}

// Every file was flushed before it was put in place: nothing is left to do.
void sync_file_system(const std::string&) {}

}  // namespace orvanta
