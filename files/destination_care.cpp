#include "files/destination_care.h"

#include <chrono>

#include "files/file_state.h"
#include "files/folder_listing.h"
#include "files/paths.h"
#include "files/system_calls.h"
#include "files/temporary_names.h"

namespace orvanta {

namespace {

constexpr std::chrono::hours kUntouchedForLong{24};

// A run writes its files within seconds and puts them in place at once: one
// untouched for a day was left behind, whoever wrote it (a process number
// may have been given to another process since). A younger one was left
// behind only when it is this machine's and its process is gone: another
// machine's processes cannot be asked after, and earlier versions named no
// machine.
bool left_behind(const TemporaryOwner& owner, const FileState& state, const std::string& this_machine) {
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(state.modified_ns)));
    if (std::chrono::system_clock::now() - modified > kUntouchedForLong) return true;
    return owner.machine == this_machine && process_gone(owner.process_id);
}

}  // namespace

void remove_stale_temporaries(const std::string& folder) {
    const std::string this_machine = this_process().machine;
    FolderLister lister;
    lister.list(folder, true, [&](std::string_view name, EntryKind kind) {
        const std::optional<TemporaryOwner> owner = temporary_owner(name);
        if (!owner || kind != EntryKind::candidate) return;
        const std::string path = join_path(folder, name);
        const FileState state = file_state(path, false);
        if (state.error == 0 && state.regular() && left_behind(*owner, state, this_machine)) remove_file(path);
    });
}

}  // namespace orvanta
