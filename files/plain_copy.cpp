#include "files/plain_copy.h"

#include "files/copy_contents.h"
#include "files/file_error.h"
#include "files/file_state.h"
#include "files/paths.h"
#include "files/pending_file.h"
#include "files/source_file.h"

namespace orvanta {

PreparedFile prepare_plain_copy(const SourceFile& source, const std::string& dest_path,
                                const FileSystemFacts& destination, const std::atomic<bool>* stop) {
    std::string target = dest_path;
    // Nothing there yet (the usual case): nothing to be the same file as.
    if (const FileState existing = file_state(target, false); existing.error == 0) {
        if (existing.folder()) target = join_path(target, base_name(source.path()));
        source.refuse_same_file(target);
    }

    const std::uint64_t size = source.status().size;
    if (destination.max_file_size && size > *destination.max_file_size) {
        throw FileError(FileOperation::too_large, target, 0, {size, *destination.max_file_size});
    }

    PendingFile out(target);
    copy_contents(source, out, stop);
    if (destination.flush_each_file) out.flush();
    // Never a copy that runs as its owner or group: setuid and setgid go.
    return out.finish(source.status().mode & 01777);
}

void copy_file_plain(const std::string& src_path, const std::string& dest_path) {
    prepare_plain_copy(SourceFile(src_path), dest_path, examine_file_system(parent_folder(dest_path))).commit();
}

}  // namespace orvanta
