#pragma once

#include <string>
#include <string_view>

#include "files/file_state.h"
#include "files/unique_handle.h"

// What only the Windows parts of the file layer (the *_windows.cpp files)
// and the Windows programs share: paths are UTF-8 inside the program and
// UTF-16 at every system call.
namespace orvanta {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);
// The same into out, reusing its storage (for a listing's every entry).
void to_utf8(std::wstring_view wide, std::string& out);

// The path as Windows' file calls take it at any length: made full (a
// relative path from the current folder, "/" as "\", "." and ".." resolved),
// then given the "\\?\" prefix that lifts the 260-character limit.
std::wstring system_path(std::string_view path);

// The state of an open file or folder; error set when it cannot be read.
FileState handle_state(NativeHandle handle);

}  // namespace orvanta
