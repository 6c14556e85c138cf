#pragma once

#include <cstdint>
#include <string>

// The few services of the system that the file layer's portable parts
// ask for, answered by each system's own calls (system_calls_posix.cpp,
// system_calls_windows.cpp).
namespace orvanta {

// The machine's host name as the system gives it; empty when it gives none.
std::string host_name();

std::uint64_t current_process_id() noexcept;

// What sets this process's numbers apart from the same numbers of other
// processes that share its host name: on Linux the boot and the PID
// namespace (a container's, a sandbox's); on Windows the machine's own
// identity and its boot. Empty where the system says nothing.
std::string process_space();

// Whether no process of that number runs on this machine. A process that
// cannot be asked about (another user's) counts as running.
bool process_gone(std::uint64_t process_id) noexcept;

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physical_memory() noexcept;

// Removes the file at path; false when it could not.
bool remove_file(const std::string& path) noexcept;

}  // namespace orvanta
