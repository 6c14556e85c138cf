#pragma once

#include <cstdint>
#include <string>

namespace orvanta {

// The file layer's failures carry the system's own error code: errno on
// POSIX systems, GetLastError()'s on Windows. The code is mapped here, once,
// to the few kinds the program decides on; above the file layer only the
// kind is looked at, and the code only for its text.

// The code of the system call that just failed.
int last_system_error() noexcept;
// Sets it again, after calls that may have changed it.
void set_last_system_error(int code) noexcept;

// The system's own description of the code.
std::string describe_system_error(int code);

// The code a copy ends with when the run asked it to stop.
int cancelled_error() noexcept;

// What a system error code means, the same on every system.
enum class ErrorKind : std::uint8_t {
    other,
    no_room,       // full disk, quota
    not_allowed,   // permissions, a read-only file or medium
    not_found,     // no such file or folder
    locked,        // another program holds the file
    name_refused,  // the file system takes no such name
    network,       // the share went away: the connection dropped, the server stopped answering
    antivirus,     // an antivirus program stopped the file (Windows)
    cloud,         // a cloud folder's file (OneDrive's) could not be brought down or kept (Windows)
};

// Whether an "access denied" here may well be Windows' Controlled Folder
// Access stopping this program: it is turned on (Windows says so in its
// settings) and the code is access denied. Never on other systems.
bool folder_protection_may_block(int code) noexcept;

ErrorKind error_kind(int code) noexcept;

// Whether the code says a file of the name to create exists already.
bool is_name_taken(int code) noexcept;
// The code that says so.
int name_taken_error() noexcept;

}  // namespace orvanta
