#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta {

#ifdef _WIN32
// Windows allows 255 UTF-16 units in a name: up to three UTF-8 bytes each.
inline constexpr std::size_t kMaxNameBytes = 255 * 3;
inline constexpr char kPathSeparator = '\\';
#else
// The longest file name a Linux file system can give, in bytes: most hold
// 255, but FUSE passes names of up to 1024 (ntfs-3g and exfat-fuse hold 255
// UTF-16 units, up to 765 bytes), and so may a network file system.
inline constexpr std::size_t kMaxNameBytes = 1024;
inline constexpr char kPathSeparator = '/';
#endif

// Whether c separates the parts of a path: '/', and on Windows '\' too.
constexpr bool is_path_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// A path inside a folder: one separator between, none added after a folder
// text that already ends with one ("/" and "a.jpg" give "/a.jpg").
std::string join_path(std::string_view folder, std::string_view name);

// The folder part of a path ("." when it has none).
std::string parent_folder(std::string_view path);

// The last component of a path.
std::string_view base_name(std::string_view path);

}  // namespace orvanta
