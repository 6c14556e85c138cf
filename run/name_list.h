#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// Splits the names field into names: one per line, white space trimmed at both
// ends, blank lines dropped, order and duplicates kept.
std::vector<std::string> parse_file_names(std::string_view text);

}  // namespace orvanta
