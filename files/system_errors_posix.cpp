#include <cerrno>
#include <system_error>

#include "files/system_errors.h"

namespace orvanta {

int last_system_error() noexcept { return errno; }

std::string describe_system_error(int code) { return std::generic_category().message(code); }

int cancelled_error() noexcept { return ECANCELED; }

bool is_out_of_room(int code) noexcept { return code == ENOSPC || code == EDQUOT || code == EPERM; }

}  // namespace orvanta
