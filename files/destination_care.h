#pragma once

#include <string>

namespace orvanta {

// Removes from folder the hidden temporary files that a run of this program
// left there when it was killed: this machine's whose process no longer
// exists, and any untouched for a day, another machine's included (see
// temporary_names.h). Nothing else is touched; a file of a run still under
// way, here or on another machine sharing the folder, stays. Failures are
// passed over.
void remove_stale_temporaries(const std::string& folder);

// Writes everything of the folder's file system to its device, so that what
// a run reports as done is on the disk. Failures are passed over.
void sync_file_system(const std::string& folder);

}  // namespace orvanta
