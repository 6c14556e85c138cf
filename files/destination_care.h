#pragma once

#include <string>

namespace orvanta {

// Removes from folder the hidden temporary files that a run of this program
// left there when it was killed: those named .orvanta-PID-N.tmp whose
// process no longer exists. Nothing else is touched; a file of a run still
// under way stays. Failures are passed over.
void remove_stale_temporaries(const std::string& folder);

// Writes everything of the folder's file system to its device, so that what
// a run reports as done is on the disk. Failures are passed over.
void sync_file_system(const std::string& folder);

}  // namespace orvanta
