#pragma once

#include <string>

namespace orvanta {

// The file layer's failures carry the system's own error code: errno on
// POSIX systems, GetLastError()'s on Windows. These are the few questions
// the layers above ask of one, and its text for people.

// The code of the system call that just failed.
int last_system_error() noexcept;

// The system's own description of the code.
std::string describe_system_error(int code);

// The code a copy ends with when the run asked it to stop.
int cancelled_error() noexcept;

// Whether the code says the destination had no room (full disk, quota; FUSE's
// FAT driver answers EPERM once its disk is full).
bool is_out_of_room(int code) noexcept;

}  // namespace orvanta
