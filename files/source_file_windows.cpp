#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <limits>

#include "files/file_error.h"
#include "files/source_file.h"
#include "files/system_errors.h"
#include "files/windows_support.h"
#include "files/requests_under_way.h"

namespace orvanta {

namespace {

// Another program holds the file, or a range of it, for itself alone: said so.
[[noreturn]] void throw_failure(FileOperation operation, const std::string& path, DWORD error) {
    const int code = static_cast<int>(error);
    throw FileError(error_kind(code) == ErrorKind::locked ? FileOperation::source_locked : operation, path, code);
}

}  // namespace

SourceFile::SourceFile(const std::string& path) : path_(path) {
    const AwaitingAnswer awaiting;
    // Looked at before opening, so a device or pipe is never opened at all.
    const FileState before = file_state(path);
    if (before.error != 0) throw_failure(FileOperation::open_source, path, static_cast<DWORD>(before.error));
    if (!before.regular()) throw FileError(FileOperation::source_not_regular, path);

    // Sharing everything: the user's other programs may go on with the file
    // while it is copied, as on Linux.
    // An antivirus program or OneDrive may hold a file just written or
    // listed for a moment: asked again for a while.
    retry_while_held([&] {
        file_ = UniqueHandle(::CreateFileW(system_path(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        return static_cast<bool>(file_);
    });
    if (!file_) throw_failure(FileOperation::open_source, path, ::GetLastError());
    status_ = handle_state(file_.get());
    if (status_.error != 0) throw_failure(FileOperation::open_source, path, static_cast<DWORD>(status_.error));
    if (!status_.regular()) throw FileError(FileOperation::source_not_regular, path);
}

SourceFile::SourceFile(UniqueHandle file, std::string path) : path_(std::move(path)), file_(std::move(file)) {
    status_ = handle_state(file_.get());
    if (status_.error != 0) throw_failure(FileOperation::open_source, path_, static_cast<DWORD>(status_.error));
    if (!status_.regular()) throw FileError(FileOperation::source_not_regular, path_);
}

std::size_t SourceFile::read_into(std::uint64_t offset, std::span<std::uint8_t> into) const {
    const AwaitingAnswer awaiting;
    std::size_t done = 0;
    while (done < into.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(into.size() - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file_.get(), into.data() + done, part, &got, &position)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            throw_failure(FileOperation::read_source, path_, error);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Opened for a sequential scan already.
void SourceFile::will_read_whole(WholeRead) const {}

std::unique_ptr<std::FILE, SourceFile::StreamCloser> SourceFile::open_stream() const {
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), file_.get(), ::GetCurrentProcess(), &own, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        throw_failure(FileOperation::open_source, path_, ::GetLastError());
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(own), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(own);
        throw FileError(FileOperation::open_source, path_, ERROR_TOO_MANY_OPEN_FILES);
    }
    std::unique_ptr<std::FILE, StreamCloser> stream(::_fdopen(fd, "rb"));
    if (!stream) {
        ::_close(fd);
        throw FileError(FileOperation::open_source, path_, ERROR_NOT_ENOUGH_MEMORY);
    }
    if (std::fseek(stream.get(), 0, SEEK_SET) != 0) throw FileError(FileOperation::open_source, path_, ERROR_SEEK);
    return stream;
}

}  // namespace orvanta
