#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "files/copy_contents.h"
#include "files/file_error.h"
#include "files/interrupted.h"
#include "files/pending_file.h"
#include "files/source_file.h"
#include "files/system_errors.h"
#include "files/requests_under_way.h"

namespace orvanta {

namespace {

// Pieces small enough to end within about a second on a slow stick.
constexpr std::size_t kPieceSize = std::size_t{4} << 20;

void stop_if_asked(const std::atomic<bool>* stop, PendingFile& out) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) out.throw_write_error(cancelled_error());
}

// Between file systems, pieces no longer than a write of the copy through
// the program: on a slow stick each request ends well within the time a
// cancel waits for an answer.
constexpr std::size_t kBufferSize = 256 * 1024;

void copy_with_read_write(int in, PendingFile& out, const std::string& src_path, const std::atomic<bool>* stop) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
        stop_if_asked(stop, out);
        const ssize_t got = ask_file_system([&] { return ::read(in, buffer.get(), kBufferSize); });
        if (got == 0) return;
        if (got < 0) throw FileError(FileOperation::read_source, src_path, errno);
        out.write_all(buffer.get(), static_cast<std::size_t>(got));
    }
}

// A failure does not tell which side failed (a share's outage is the
// destination's, a bad sector the source's): read and write go on from
// where it got to, and say it, or go on where it has passed.
void copy_with_sendfile(int in, PendingFile& out, const std::string& src_path, const std::atomic<bool>* stop) {
    for (;;) {
        stop_if_asked(stop, out);
        const ssize_t done = ask_file_system([&] { return ::sendfile(out.handle(), in, nullptr, kBufferSize); });
        if (done == 0) return;
        if (done < 0) {
            copy_with_read_write(in, out, src_path, stop);
            return;
        }
    }
}

}  // namespace

// The kernel copies without bringing the bytes into this process (and may
// share blocks on file systems that can); between file systems it still
// copies them once, through sendfile; where neither can, read and write.
void copy_contents(const SourceFile& source, PendingFile& out, const std::atomic<bool>* stop) {
    const int in = source.handle();
    const std::string& src_path = source.path();
    bool copied_any = false;
    for (;;) {
        stop_if_asked(stop, out);
        const ssize_t done =
            ask_file_system([&] { return ::copy_file_range(in, nullptr, out.handle(), nullptr, kPieceSize, 0); });
        if (done == 0) return;
        if (done > 0) {
            copied_any = true;
            continue;
        }
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                 errno == EOPNOTSUPP || errno == EBADF;
        if (unsupported && !copied_any) {
            copy_with_sendfile(in, out, src_path, stop);
            return;
        }
        if (errno == EIO) throw FileError(FileOperation::read_source, src_path, errno);
        out.throw_write_error(errno);
    }
}

}  // namespace orvanta
