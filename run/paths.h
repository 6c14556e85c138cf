#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// A path inside a folder: one '/' between, none added after a folder text
// that already ends with one ("/" and "a.jpg" give "/a.jpg").
std::string join_path(std::string_view folder, std::string_view name);

// The folder part of a path ("." when it has none).
std::string parent_folder(std::string_view path);

// The last component of a path.
std::string_view base_name(std::string_view path);

// True when the name's extension, from its last dot on, is .jpg or .jpeg in
// any case. Dots at the very start of a name never begin an extension.
bool is_jpeg(std::string_view name);

}  // namespace orvanta
