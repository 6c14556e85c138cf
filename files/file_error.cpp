#include "files/file_error.h"

#include "files/file_messages.h"

namespace orvanta {

namespace {

bool writes_destination(FileOperation operation) {
    switch (operation) {
        case FileOperation::create_target:
        case FileOperation::write_target:
        case FileOperation::set_permissions:
        case FileOperation::replace_target:
            return true;
        default:
            return false;
    }
}

}  // namespace

FileError::FileError(FileOperation operation, std::string path, int error_number, std::string particulars)
    : std::runtime_error(file_messages::describe(operation, path, error_number, particulars)),
      operation_(operation),
      path_(std::move(path)),
      error_number_(error_number),
      in_destination_(writes_destination(operation)) {}

FileError::FileError(const std::string& description) : std::runtime_error(description) {}

FileError::FileError(const std::string& description, int error_number, bool in_destination)
    : std::runtime_error(description), error_number_(error_number), in_destination_(in_destination) {}

bool failed_at(const std::exception& error, FileOperation operation) {
    const auto* file_error = dynamic_cast<const FileError*>(&error);
    return file_error != nullptr && file_error->operation() == operation;
}

}  // namespace orvanta
