#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

// The hidden names of the files this program writes before putting them
// in place: ".orvanta-PID-N.tmp", which tell the process that wrote them.
std::string temporary_name(std::uint64_t process_id, unsigned counter);

// The process number in such a name, or 0 when name is not one.
std::uint64_t temporary_owner(std::string_view name);

}  // namespace orvanta
