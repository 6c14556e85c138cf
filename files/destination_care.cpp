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
// behind only when its process, of this machine and of this process's own
// space (boot, PID namespace), is gone: another machine's, container's or
// sandbox's processes cannot be asked after, whatever their host name, and
// the earliest versions named no machine. Names of the versions that named
// a machine but no space are this machine's by their host name alone.
bool left_behind(const TemporaryOwner& owner, const FileState& state, const TemporaryOwner& here) {
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(state.modified_ns)));
    if (std::chrono::system_clock::now() - modified > kUntouchedForLong) return true;
    const bool same_space = owner.space == here.space || owner.space.empty();
    return owner.machine == here.machine && same_space && process_gone(owner.process_id);
}

}  // namespace

void remove_stale_temporaries(const std::string& folder) {
    const TemporaryOwner here = this_process();
    FolderLister lister;
    lister.list(folder, true, [&](std::string_view name, EntryKind kind) {
        const std::optional<TemporaryOwner> owner = temporary_owner(name);
        if (!owner || kind != EntryKind::candidate) return;
        const std::string path = join_path(folder, name);
        const FileState state = file_state(path, false);
        if (state.error == 0 && state.regular() && left_behind(*owner, state, here)) remove_file(path);
    });
}

}  // namespace orvanta
