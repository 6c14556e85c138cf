#include "run/file_error.h"

#include <system_error>

namespace orvanta {

void throw_system_error(std::string_view what, std::string_view path, int error_number) {
    std::string text(what);
    text += ": ";
    text += path;
    text += ": ";
    text += std::generic_category().message(error_number);
    throw FileError(text);
}

}  // namespace orvanta
