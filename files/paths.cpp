#include "files/paths.h"

namespace orvanta {

namespace {

std::size_t last_separator(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (is_path_separator(path[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

// The length of the path's root, which keeps its separator: "/" here, and
// on Windows also "C:\".
std::size_t root_length(std::string_view path) {
#ifdef _WIN32
    if (path.size() >= 3 && path[1] == ':' && is_path_separator(path[2])) return 3;
#endif
    return !path.empty() && is_path_separator(path[0]) ? 1 : 0;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!folder.empty() && !is_path_separator(folder.back())) path.push_back(kPathSeparator);
    path.append(name);
    return path;
}

std::string parent_folder(std::string_view path) {
    const std::size_t separator = last_separator(path);
    if (separator == std::string_view::npos) return ".";
    if (separator < root_length(path)) return std::string(path.substr(0, root_length(path)));
    return std::string(path.substr(0, separator));
}

std::string_view base_name(std::string_view path) {
    const std::size_t separator = last_separator(path);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace orvanta
