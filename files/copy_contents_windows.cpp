#include <windows.h>

#include <memory>

#include "files/copy_contents.h"
#include "files/file_error.h"
#include "files/pending_file.h"
#include "files/requests_under_way.h"
#include "files/source_file.h"
#include "files/system_errors.h"

namespace orvanta {

// Read and written in pieces small enough to end within about a second on
// a slow stick once the run asks to stop.
void copy_contents(const SourceFile& source, PendingFile& out, const std::atomic<bool>* stop) {
    constexpr DWORD kPieceSize = DWORD{4} << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPieceSize);
    std::uint64_t offset = 0;
    for (;;) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) out.throw_write_error(cancelled_error());
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(offset);
        position.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const AwaitingAnswer awaiting;
        if (!::ReadFile(source.handle(), buffer.get(), kPieceSize, &got, &position)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) return;
            const int code = static_cast<int>(error);
            throw FileError(error_kind(code) == ErrorKind::locked ? FileOperation::source_locked
                                                                  : FileOperation::read_source,
                            source.path(), code);
        }
        if (got == 0) return;
        out.write_all(buffer.get(), got);
        offset += got;
    }
}

}  // namespace orvanta
