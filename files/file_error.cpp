#include "files/file_error.h"

#include <system_error>

#include "files/messages.h"

namespace orvanta {

namespace {

std::string describe(std::string_view operation, std::string_view path, int error_number) {
    std::string text(operation);
    text += ": ";
    text += path;
    if (error_number != 0) {
        text += ": ";
        text += std::generic_category().message(error_number);
    }
    return text;
}

}  // namespace

FileError::FileError(std::string_view operation, std::string_view path, int error_number)
    : std::runtime_error(describe(operation, path, error_number)),
      operation_(operation),
      path_(path),
      error_number_(error_number),
      in_destination_(operation == messages::kCannotCreateTarget || operation == messages::kCannotWriteTarget ||
                      operation == messages::kCannotSetPermissions || operation == messages::kCannotReplaceTarget) {}

FileError::FileError(const std::string& description) : std::runtime_error(description) {}

FileError::FileError(const std::string& description, int error_number, bool in_destination)
    : std::runtime_error(description), error_number_(error_number), in_destination_(in_destination) {}

}  // namespace orvanta
