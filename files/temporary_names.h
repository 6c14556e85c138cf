#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/unique_handle.h"

namespace orvanta {

// Who wrote a temporary file: the machine (its host name, in characters
// every file system takes), the space its process numbers belong to (see
// process_space: a boot, a PID namespace), and the process. Runs on
// several machines, containers or sandboxes of one host name may write
// into one shared folder at once; a process number tells something only
// in its own space.
struct TemporaryOwner {
    std::string machine;  // empty in the names of earlier versions, which carried none
    std::string space;    // 8 hex digits; empty in the names of earlier versions
    std::uint64_t process_id = 0;

    friend bool operator==(const TemporaryOwner&, const TemporaryOwner&) = default;
};

// The hidden names of the files this program writes before putting them
// in place: ".orvanta-MACHINE.SPACE-PID-N.tmp".
std::string temporary_name(const TemporaryOwner& owner, unsigned counter);

// Who wrote a file of that name; none when name is not a temporary's.
std::optional<TemporaryOwner> temporary_owner(std::string_view name);

// A host name as temporary names carry it: ASCII letters, digits, "-" and
// "_", at most 63 of them; "host" when nothing is left.
std::string machine_label(std::string_view host_name);

// A process space as temporary names carry it: 8 hex digits of its hash.
std::string space_label(std::string_view process_space);

// This process, as its temporary names carry it.
TemporaryOwner this_process();

// Creates a file under a fresh temporary name of this process in folder:
// create(path) makes a file only where none has that name. Other names are
// tried while the name was taken (100 at most). Sets temp_path to the name
// tried last; the file is not open when it could not be created, and the
// system's error code then says why.
UniqueHandle create_under_temporary_name(const std::string& folder, std::string& temp_path,
                                         const std::function<NativeHandle(const std::string&)>& create);

// A temporary name of this process in folder not given out before.
std::string next_temporary_path(const std::string& folder);

// Removes a temporary of this process that is no longer wanted. One that
// cannot be removed now (the share it lies on went away) is kept in mind
// and tried again every second in the background, until it is gone: once
// the share answers again, whether a run is under way or not.
void remove_temporary(const std::string& path) noexcept;
// Removes the temporaries that could not be removed before, now; those that
// still cannot stay in mind (a later run of this machine removes them too,
// once this process is gone).
void remove_kept_temporaries() noexcept;
// Whether temporaries are kept in mind, or being tried again.
bool temporaries_kept() noexcept;

}  // namespace orvanta
