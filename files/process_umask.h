#pragma once

#include <sys/types.h>

namespace orvanta {

// The process's umask, read without changing it (from /proc/self/status):
// setting it to learn it would, for that moment, strip the user's umask
// from files other threads create. Only without /proc is it read by
// setting it back at once.
mode_t current_umask();

}  // namespace orvanta
