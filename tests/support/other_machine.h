#pragma once

#include <sys/types.h>

#include <string>

namespace orvanta::testing {

// A run as another machine would make it, in a process of its own: its own
// host name, and process numbers of its own, in which the run's is
// spare_pids + 2. The child exits 0 when every name was copied.
pid_t run_as_machine(const std::string& host, int spare_pids, const std::string& src, const std::string& dest,
                     const std::string& names);

// A child's exit status; -1 when it did not exit by itself.
int exit_status(pid_t child);

}  // namespace orvanta::testing
