#include "files/source_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"
#include "files/interrupted.h"

namespace orvanta {

SourceFile::SourceFile(const std::string& path) : path_(path) {
    // Looked at before opening, so a device or pipe is never opened at all.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) throw FileError(FileOperation::open_source, path, errno);
    if (!S_ISREG(before.st_mode)) throw FileError(FileOperation::source_not_regular, path);

    // O_NONBLOCK: should a pipe replace the file in between, opening it
    // returns at once instead of waiting for a writer.
    fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd_) throw FileError(FileOperation::open_source, path, errno);
    if (::fstat(fd_.get(), &status_) != 0) throw FileError(FileOperation::open_source, path, errno);
    // Reads from a regular file do not heed O_NONBLOCK, so it can stay.
    if (!S_ISREG(status_.st_mode)) throw FileError(FileOperation::source_not_regular, path);
}

std::vector<std::uint8_t> SourceFile::read_at(std::uint64_t offset, std::uint64_t size) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = retry_interrupted([&] {
            return ::pread(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        });
        if (got == 0) break;
        if (got < 0) throw FileError(FileOperation::read_source, path_, errno);
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

void SourceFile::refuse_same_file(const std::string& target) const {
    struct stat other {};
    if (::stat(target.c_str(), &other) != 0) return;
    if (other.st_dev == status_.st_dev && other.st_ino == status_.st_ino) {
        throw FileError(FileOperation::same_file, target);
    }
}

}  // namespace orvanta
