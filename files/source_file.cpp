#include "files/source_file.h"

#include "files/file_error.h"

namespace orvanta {

void SourceFile::refuse_same_file(const std::string& target) const {
    const FileState other = file_state(target);
    if (other.error == 0 && other.same_file(status_)) throw FileError(FileOperation::same_file, target);
}

}  // namespace orvanta
