#include "run/prepared_name.h"

#include <exception>

#include "files/file_error.h"
#include "files/paths.h"
#include "files/plain_copy.h"
#include "files/refused_names.h"
#include "files/source_file.h"
#include "run/report_row.h"
#include "run/run_messages.h"
#include "run/source_index.h"

namespace orvanta {

bool is_photo(const std::string& name, const ReductionSettings& reduction) {
    return reduction.is_resize_enabled && is_jpeg(name);
}

PreparedName prepare_name(const std::string& name, const NameWork& work, const std::atomic<bool>* stop,
                          unsigned photo_cores) noexcept {
    PreparedName prepared;
    try {
        prepared.src_path = work.available_files->find(name);
    } catch (const std::exception& error) {
        prepared.lookup_failure = error.what();
        return prepared;
    }
    if (!prepared.src_path) return prepared;
    const std::string& src_path = *prepared.src_path;
    try {
        const std::string dest_path = join_path(work.dest_dir, name);
        if (work.destination.refuses_share_names) {
            if (const auto part = share_refused_part(name)) {
                throw FileError(FileOperation::name_refused, dest_path, 0,
                                {static_cast<std::uint64_t>(part->kind), static_cast<unsigned char>(part->character)});
            }
        }
        // Looked at before the work opens it: a file changed in between is
        // then seen as changed, never missed.
        prepared.source = file_state(src_path);
        if (is_photo(name, work.reduction)) {
            prepared.file = work.reducer->prepare_image_resize(src_path, dest_path, work.reduction, photo_cores);
            prepared.file_size = prepared.file->size();
            prepared.detail = run_messages::reduced_detail(work.reduction.resize_value_str);
            if (work.destination.flush_each_file) prepared.file->flush();
        } else {
            const SourceFile source(src_path);
            prepared.file = prepare_plain_copy(source, dest_path, work.destination, stop);
            prepared.file_size = source.status().size;
            prepared.disk_bytes = prepared.file_size;
            prepared.detail = run_messages::kPlainCopyDetail;
        }
    } catch (const FileError& error) {
        prepared.file.reset();
        prepared.disk_bytes = 0;
        prepared.failure = error.what();
        const ErrorKind kind = (error.in_destination() ? work.destination : work.source).kind_of(error.error_number());
        if (error.in_destination()) prepared.destination_failure = kind;
        if (kind == ErrorKind::network && error.failure()) {
            prepared.network_failure = error.failure();
            prepared.network_in_destination = error.in_destination();
            prepared.failed_at = std::chrono::steady_clock::now();
        }
    } catch (const std::exception& error) {
        prepared.file.reset();
        prepared.disk_bytes = 0;
        prepared.failure = error.what();
    }
    return prepared;
}

}  // namespace orvanta
