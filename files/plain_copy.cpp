#include "files/plain_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "files/file_error.h"
#include "files/interrupted.h"
#include "files/messages.h"
#include "files/paths.h"
#include "files/pending_file.h"
#include "files/source_file.h"
#include "files/unique_fd.h"

namespace orvanta {

namespace {

void copy_with_read_write(int in, PendingFile& out, const std::string& src_path) {
    constexpr std::size_t kBufferSize = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        const ssize_t got = retry_interrupted([&] { return ::read(in, buffer.get(), kBufferSize); });
        if (got == 0) return;
        if (got < 0) throw FileError(messages::kCannotReadSource, src_path, errno);
        out.write_all(buffer.get(), static_cast<std::size_t>(got));
    }
}

// The kernel copies without bringing the bytes into this process (and may
// share blocks on file systems that can); where it cannot, read and write.
void copy_contents(int in, PendingFile& out, const std::string& src_path) {
    bool copied_any = false;
    for (;;) {
        const ssize_t done = retry_interrupted(
            [&] { return ::copy_file_range(in, nullptr, out.fd(), nullptr, std::size_t{1} << 30, 0); });
        if (done == 0) return;
        if (done > 0) {
            copied_any = true;
            continue;
        }
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                 errno == EOPNOTSUPP || errno == EBADF;
        if (unsupported && !copied_any) {
            copy_with_read_write(in, out, src_path);
            return;
        }
        if (errno == EIO) throw FileError(messages::kCannotReadSource, src_path, errno);
        out.throw_write_error(errno);
    }
}

}  // namespace

PreparedFile prepare_plain_copy(const SourceFile& source, const std::string& dest_path) {
    std::string target = dest_path;
    struct stat existing {};
    // Nothing there yet (the usual case): nothing to be the same file as.
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) target = join_path(target, base_name(source.path()));
        source.refuse_same_file(target);
    }

    PendingFile out(target);
    copy_contents(source.fd(), out, source.path());
    // Never a copy that runs as its owner or group: setuid and setgid go.
    return out.finish(source.status().st_mode & 01777);
}

void copy_file_plain(const std::string& src_path, const std::string& dest_path) {
    prepare_plain_copy(SourceFile(src_path), dest_path).commit();
}

}  // namespace orvanta
