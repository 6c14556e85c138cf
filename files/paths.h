#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/system_kind.h"

namespace orvanta {

// The longest file name a system can give, in bytes of UTF-8. Windows
// allows 255 UTF-16 units: up to three bytes each. Most Linux file systems
// hold 255 bytes, but FUSE passes names of up to 1024 (ntfs-3g and
// exfat-fuse hold 255 UTF-16 units, up to 765 bytes), and so may a network
// file system.
inline constexpr std::size_t kMaxNameBytes = kWindows ? 255 * 3 : 1024;
inline constexpr char kPathSeparator = kWindows ? '\\' : '/';

// Whether c separates the parts of a path: '/', and on Windows '\' too.
constexpr bool is_path_separator(char c) { return c == '/' || (kWindows && c == '\\'); }

// A path inside a folder: one separator between, none added after a folder
// text that already ends with one ("/" and "a.jpg" give "/a.jpg").
std::string join_path(std::string_view folder, std::string_view name);

// The folder part of a path ("." when it has none).
std::string parent_folder(std::string_view path);

// The last component of a path.
std::string_view base_name(std::string_view path);

}  // namespace orvanta
