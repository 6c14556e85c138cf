#include "files/file_error.h"

#include "files/file_messages.h"

namespace orvanta {

namespace {

Failure file_failure(FileOperation operation, std::string path, int error_number,
                     std::array<std::uint64_t, 3> figures) {
    return {Failure::Domain::file, static_cast<std::uint32_t>(operation), std::move(path), error_number, {}, figures};
}

}  // namespace

FileError::FileError(FileOperation operation, std::string path, int error_number, std::array<std::uint64_t, 3> figures)
    : FileError(file_failure(operation, std::move(path), error_number, figures)) {}

FileError::FileError(Failure failure) : FileError(failure, file_messages::describe(failure)) {}

FileError::FileError(Failure failure, const std::string& description)
    : std::runtime_error(description), failure_(std::move(failure)) {}

FileError::FileError(const std::string& description) : std::runtime_error(description) {}

std::optional<FileOperation> FileError::operation() const {
    if (!failure_ || failure_->domain != Failure::Domain::file) return std::nullopt;
    return static_cast<FileOperation>(failure_->code);
}

const std::string& FileError::path() const {
    static const std::string kNone;
    return failure_ ? failure_->path : kNone;
}

bool FileError::in_destination() const {
    switch (operation().value_or(FileOperation::open_source)) {
        case FileOperation::create_target:
        case FileOperation::write_target:
        case FileOperation::set_permissions:
        case FileOperation::replace_target:
        case FileOperation::target_in_use:
            return true;
        default:
            return false;
    }
}

bool failed_at(const std::exception& error, FileOperation operation) {
    const auto* file_error = dynamic_cast<const FileError*>(&error);
    return file_error != nullptr && file_error->operation() == operation;
}

}  // namespace orvanta
