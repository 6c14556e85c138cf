#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every sentence of the window's own making about the image facility: why
// the module could not be loaded, and what went wrong with a helper.
namespace orvanta::app_messages {

std::string module_missing(std::string_view path);
std::string module_version_mismatch(std::uint32_t found, std::uint32_t expected, std::string_view path);
std::string helper_missing(std::string_view path);

std::string helper_start_failed(std::string_view path, int error_number);
std::string helper_unresponsive();
std::string helper_interrupted();
#ifdef _WIN32
// A helper ended by an unhandled exception, by its code.
std::string helper_crashed_with(std::uint32_t exception_code);
#else
// A helper ended by a signal.
std::string helper_crashed(int signal);
#endif
std::string helper_exited(int exit_code);
std::string helper_deadline(long long seconds);
std::string helper_answer_unreadable();

}  // namespace orvanta::app_messages
