#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"
#include "files/interrupted.h"
#include "files/posix_support.h"
#include "files/source_file.h"
#include "files/requests_under_way.h"

namespace orvanta {

namespace {

// Has the file's reads go past the cache or through it: whether that
// changed how they go.
bool read_past_cache(int file, bool past) {
    const int flags = ::fcntl(file, F_GETFL);
    if (flags < 0 || ((flags & O_DIRECT) != 0) == past) return false;
    return ::fcntl(file, F_SETFL, past ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

}  // namespace

SourceFile::SourceFile(const std::string& path) : path_(path) {
    const AwaitingAnswer awaiting;
    // Looked at before opening, so a device or pipe is never opened at all.
    const FileState before = file_state(path);
    if (before.error != 0) throw FileError(FileOperation::open_source, path, before.error);
    if (!before.regular()) throw FileError(FileOperation::source_not_regular, path);

    // O_NONBLOCK: should a pipe replace the file in between, opening it
    // returns at once instead of waiting for a writer.
    file_ = UniqueHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file_) throw FileError(FileOperation::open_source, path, errno);
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) throw FileError(FileOperation::open_source, path, errno);
    // Reads from a regular file do not heed O_NONBLOCK, so it can stay.
    if (!S_ISREG(status.st_mode)) throw FileError(FileOperation::source_not_regular, path);
    status_ = stat_state(status);
}

SourceFile::SourceFile(UniqueHandle file, std::string path) : path_(std::move(path)), file_(std::move(file)) {
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) throw FileError(FileOperation::open_source, path_, errno);
    if (!S_ISREG(status.st_mode)) throw FileError(FileOperation::source_not_regular, path_);
    status_ = stat_state(status);
}

std::size_t SourceFile::read_into(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ask_file_system([&] {
            return ::pread(file_.get(), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        });
        if (got == 0) break;
        // A file system may take a read past the cache only at offsets and
        // lengths of its blocks: the rest is read through it.
        if (got < 0 && errno == EINVAL && read_past_cache(file_.get(), false)) continue;
        if (got < 0) throw FileError(FileOperation::read_source, path_, errno);
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void SourceFile::will_read_whole(WholeRead way) const {
    // Where the file system cannot read so, the cache serves.
    if (way == WholeRead::direct && read_past_cache(file_.get(), true)) return;
    ::posix_fadvise(file_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::unique_ptr<std::FILE, SourceFile::StreamCloser> SourceFile::open_stream() const {
    const int fd = ::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw FileError(FileOperation::open_source, path_, errno);
    std::unique_ptr<std::FILE, StreamCloser> stream(::fdopen(fd, "rb"));
    if (!stream) {
        const int error = errno;
        ::close(fd);
        throw FileError(FileOperation::open_source, path_, error);
    }
    if (std::fseek(stream.get(), 0, SEEK_SET) != 0) throw FileError(FileOperation::open_source, path_, errno);
    return stream;
}

}  // namespace orvanta
