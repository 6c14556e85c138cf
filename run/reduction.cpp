#include "run/reduction.h"

#include <algorithm>
#include <string>

#include "files/paths.h"

namespace orvanta {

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
