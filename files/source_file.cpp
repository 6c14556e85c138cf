#include "files/source_file.h"

#include "files/file_error.h"

namespace orvanta {

std::vector<std::uint8_t> SourceFile::read_at(std::uint64_t offset, std::uint64_t size) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    bytes.resize(read_into(offset, bytes));
    return bytes;
}

void SourceFile::refuse_same_file(const std::string& target) const {
    const FileState other = file_state(target);
    if (other.error == 0 && other.same_file(status_)) throw FileError(FileOperation::same_file, target);
}

}  // namespace orvanta
