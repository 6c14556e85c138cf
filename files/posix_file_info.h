#pragma once

#include <sys/stat.h>

#include "files/file_state.h"

// POSIX systems only.
namespace orvanta {

FileState stat_state(const struct stat& status);

}  // namespace orvanta
