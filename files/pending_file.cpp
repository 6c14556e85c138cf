// What a pending and a prepared file do alike on every system; the rest is
// in pending_file_posix.cpp and pending_file_windows.cpp.
#include "files/pending_file.h"

#include <utility>

#include "files/file_error.h"

namespace orvanta {

void PendingFile::write_all(const void* data, std::size_t size) {
    if (const int error = write_fully(file_.get(), data, size)) throw_write_error(error);
}

void PendingFile::throw_write_error(int error_number) const {
    throw FileError(FileOperation::write_target, final_path_, error_number);
}

void PendingFile::commit(FileMode mode) { finish(mode).commit(); }

void PendingFile::commit() { finish(std::nullopt).commit(); }

PreparedFile::PreparedFile(UniqueHandle open_file, std::string temp_path, std::string final_path, bool read_only)
    : open_(std::move(open_file)),
      temp_path_(std::move(temp_path)),
      final_path_(std::move(final_path)),
      read_only_(read_only) {}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : open_(std::move(other.open_)),
      temp_path_(std::exchange(other.temp_path_, {})),
      final_path_(std::move(other.final_path_)),
      read_only_(other.read_only_) {}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
    if (this != &other) {
        discard();
        open_ = std::move(other.open_);
        temp_path_ = std::exchange(other.temp_path_, {});
        final_path_ = std::move(other.final_path_);
        read_only_ = other.read_only_;
    }
    return *this;
}

PreparedFile::~PreparedFile() { discard(); }

PreparedFile::Handle PreparedFile::release() { return {open_.release(), std::exchange(temp_path_, {})}; }

}  // namespace orvanta
