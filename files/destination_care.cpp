#include "files/destination_care.h"

#include <chrono>

#include "files/file_state.h"
#include "files/folder_listing.h"
#include "files/paths.h"
#include "files/system_calls.h"
#include "files/temporary_names.h"

namespace orvanta {

namespace {

// How long another machine's temporary must lie untouched before it counts
// as left behind: no run writes a file for that long without touching it.
constexpr std::chrono::hours kUntouchedForLong{24};

bool left_behind(const TemporaryOwner& owner, const FileState& state, const std::string& this_machine) {
    if (owner.machine == this_machine) return process_gone(owner.process_id);
    // Another machine's processes cannot be asked after, and earlier
    // versions named no machine: only age tells.
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(state.modified_ns)));
    return std::chrono::system_clock::now() - modified > kUntouchedForLong;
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
