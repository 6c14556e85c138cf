#pragma once

#include <functional>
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

// The path as Windows' file calls take it at any length, with the "\\?\"
// prefix that lifts the 260-character limit and turns off Windows' own
// normalising: "/" as "\", a relative path's folder made full from the
// current folder, and every name kept as it is (trailing dots and spaces,
// device names such as CON or AUX.txt).
std::wstring system_path(std::string_view path);

// The state of an open file or folder; error set when it cannot be read.
FileState handle_state(NativeHandle handle);

// Whether an entry with these attributes and reparse tag leads elsewhere, as
// a link does: symbolic links and junctions (mount points). Other reparse
// points are the file or folder itself: OneDrive's and other cloud files'
// placeholders, deduplicated data, WSL's special files.
bool is_link(unsigned long attributes, unsigned long reparse_tag);

// Makes attempt() again while it fails because another program holds the
// file for a moment (an antivirus program scanning it, the search indexer,
// OneDrive syncing it): sharing or lock violation, for about two seconds in
// all. The last attempt's result.
bool retry_while_held(const std::function<bool()>& attempt);

}  // namespace orvanta
