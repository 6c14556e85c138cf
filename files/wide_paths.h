#pragma once

#include <string>
#include <string_view>

// Windows only: paths are UTF-8 inside the program and UTF-16 at every
// system call.
namespace orvanta {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);
// The same into out, reusing its storage (for a listing's every entry).
void to_utf8(std::wstring_view wide, std::string& out);

// The path as Windows' file calls take it at any length: made full (a
// relative path from the current folder, "/" as "\", "." and ".." resolved),
// then given the "\\?\" prefix that lifts the 260-character limit.
std::wstring system_path(std::string_view path);

}  // namespace orvanta
