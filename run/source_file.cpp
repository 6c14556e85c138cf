#include "run/source_file.h"

#include <fcntl.h>

#include <cerrno>

#include "run/file_error.h"

namespace orvanta {

namespace {

[[noreturn]] void throw_not_regular(const std::string& path) {
    throw FileError("コピー元が通常のファイルではありません（名前付きパイプ・ソケット・デバイス・フォルダーなど）: " + path);
}

}  // namespace

SourceFile::SourceFile(const std::string& path) : path_(path) {
    // Looked at before opening, so a device or pipe is never opened at all.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        throw_system_error("コピー元を開けません", path, errno);
    }
    if (!S_ISREG(before.st_mode)) throw_not_regular(path);

    // O_NONBLOCK: should a pipe replace the file in between, opening it
    // returns at once instead of waiting for a writer.
    fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd_) throw_system_error("コピー元を開けません", path, errno);
    if (::fstat(fd_.get(), &status_) != 0) throw_system_error("コピー元を開けません", path, errno);
    // Reads from a regular file do not heed O_NONBLOCK, so it can stay.
    if (!S_ISREG(status_.st_mode)) throw_not_regular(path);
}

void SourceFile::refuse_same_file(const std::string& target) const {
    struct stat other {};
    if (::stat(target.c_str(), &other) != 0) return;
    if (other.st_dev == status_.st_dev && other.st_ino == status_.st_ino) {
        throw FileError("コピー元とコピー先が同じファイルです: " + target);
    }
}

}  // namespace orvanta
