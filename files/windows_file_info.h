#pragma once

#include "files/file_state.h"
#include "files/unique_handle.h"

// Windows only.
namespace orvanta {

// The state of an open file or folder; error set when it cannot be read.
FileState handle_state(NativeHandle handle);

}  // namespace orvanta
