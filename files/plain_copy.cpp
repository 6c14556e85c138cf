#include "files/plain_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "files/file_error.h"
#include "files/interrupted.h"
#include "files/paths.h"
#include "files/pending_file.h"
#include "files/source_file.h"
#include "files/unique_fd.h"

namespace orvanta {

namespace {

// Pieces small enough to end within about a second on a slow stick.
constexpr std::size_t kPieceSize = std::size_t{4} << 20;

void stop_if_asked(const std::atomic<bool>* stop, PendingFile& out) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) out.throw_write_error(ECANCELED);
}

void copy_with_read_write(int in, PendingFile& out, const std::string& src_path, const std::atomic<bool>* stop) {
    constexpr std::size_t kBufferSize = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        stop_if_asked(stop, out);
        const ssize_t got = retry_interrupted([&] { return ::read(in, buffer.get(), kBufferSize); });
        if (got == 0) return;
        if (got < 0) throw FileError(FileOperation::read_source, src_path, errno);
        out.write_all(buffer.get(), static_cast<std::size_t>(got));
    }
}

// The kernel copies without bringing the bytes into this process (and may
// share blocks on file systems that can); where it cannot, read and write.
void copy_contents(int in, PendingFile& out, const std::string& src_path, const std::atomic<bool>* stop) {
    bool copied_any = false;
    for (;;) {
        stop_if_asked(stop, out);
        const ssize_t done =
            retry_interrupted([&] { return ::copy_file_range(in, nullptr, out.fd(), nullptr, kPieceSize, 0); });
        if (done == 0) return;
        if (done > 0) {
            copied_any = true;
            continue;
        }
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                 errno == EOPNOTSUPP || errno == EBADF;
        if (unsupported && !copied_any) {
            copy_with_read_write(in, out, src_path, stop);
            return;
        }
        if (errno == EIO) throw FileError(FileOperation::read_source, src_path, errno);
        out.throw_write_error(errno);
    }
}

}  // namespace

PreparedFile prepare_plain_copy(const SourceFile& source, const std::string& dest_path,
                                const FileSystemFacts& destination, const std::atomic<bool>* stop) {
    std::string target = dest_path;
    struct stat existing {};
    // Nothing there yet (the usual case): nothing to be the same file as.
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) target = join_path(target, base_name(source.path()));
        source.refuse_same_file(target);
    }

    const auto size = static_cast<std::uint64_t>(source.status().st_size);
    if (destination.max_file_size && size > *destination.max_file_size) {
        throw FileError(FileOperation::too_large, target, 0, {size, *destination.max_file_size});
    }

    PendingFile out(target);
    copy_contents(source.fd(), out, source.path(), stop);
    // Never a copy that runs as its owner or group: setuid and setgid go.
    return out.finish(source.status().st_mode & 01777);
}

void copy_file_plain(const std::string& src_path, const std::string& dest_path) {
    prepare_plain_copy(SourceFile(src_path), dest_path, examine_file_system(parent_folder(dest_path))).commit();
}

}  // namespace orvanta
