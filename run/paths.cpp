#include "run/paths.h"

#include <algorithm>

namespace orvanta {

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!folder.empty() && folder.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

std::string parent_folder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_jpeg(std::string_view name) {
    const std::string_view base = base_name(name);
    const std::size_t first_other = base.find_first_not_of('.');
    const std::size_t dot = base.rfind('.');
    if (first_other == std::string_view::npos || dot == std::string_view::npos || dot < first_other) {
        return false;
    }
    std::string ext(base.substr(dot));
    // ASCII folding only: no other character lowers into these letters.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return ext == ".jpg" || ext == ".jpeg";
}

}  // namespace orvanta
