#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta {

// The longest file name Linux allows, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

// A path inside a folder: one '/' between, none added after a folder text
// that already ends with one ("/" and "a.jpg" give "/a.jpg").
std::string join_path(std::string_view folder, std::string_view name);

// The folder part of a path ("." when it has none).
std::string parent_folder(std::string_view path);

// The last component of a path.
std::string_view base_name(std::string_view path);

}  // namespace orvanta
