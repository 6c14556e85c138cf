#pragma once

#include <optional>
#include <string>

#include "files/message_channel.h"
#include "imaging/api/module_api.h"

// What the reduction helper needs of its system.
namespace orvanta::helper_platform {

// Sets the process up for photo after photo: its limits, its allocator, and
// no crash dialog that would wait for a user.
void prepare_process();

// The helper's end of its channel to the program, from where the program
// put it; none when the helper was not started by the program.
std::optional<ChannelEnd> program_channel(int argc, char** argv);

struct LoadedModule {
    ImagingVersionEntry version = nullptr;
    ImagingReduceEntry reduce = nullptr;
    std::string failure;  // the loader's message, when not loaded
};

// The module beside the helper's own file, and nowhere else.
LoadedModule load_module();

// Locks the helper down for good, once the module and all it needs are
// loaded and before the first photo: from then on it can use what it was
// handed and make memory and threads, but opens no file, reaches no
// network, starts no program and touches no other process. Where the
// system cannot lock it down, it runs as before.
void lock_down();

}  // namespace orvanta::helper_platform
