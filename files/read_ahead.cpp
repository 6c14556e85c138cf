#include "files/read_ahead.h"

#include <algorithm>

#include "files/file_error.h"
#include "files/source_file.h"
#include "files/system_errors.h"

namespace orvanta {

namespace {

// Pieces of a size a share's client answers in a few round trips.
constexpr std::uint64_t kPieceSize = std::uint64_t{1} << 20;

}  // namespace

std::optional<SharedBytesPool::Lent> read_into_memory(const SourceFile& source, WholeRead way,
                                                      SharedBytesPool& blocks, const std::atomic<bool>* stop) {
    const auto cancelled = [&] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    const std::uint64_t size = source.status().size;
    std::optional<SharedBytesPool::Lent> block = blocks.take(static_cast<std::size_t>(size), stop);
    if (!block && cancelled()) throw FileError(FileOperation::read_source, source.path(), cancelled_error());
    if (!block) return std::nullopt;
    source.will_read_whole(way);
    std::uint8_t* into = (*block)->bytes().data();
    for (std::uint64_t done = 0; done < size;) {
        if (cancelled()) throw FileError(FileOperation::read_source, source.path(), cancelled_error());
        const std::size_t got =
            source.read_into(done, std::span(into + done, static_cast<std::size_t>(std::min(kPieceSize, size - done))));
        if (got == 0) {
            // Cut short since it was opened: what there is.
            (*block)->fit(static_cast<std::size_t>(done));
            return block;
        }
        done += got;
    }
    return block;
}

}  // namespace orvanta
