#include "run/prepared_name.h"

#include <exception>

#include "files/file_error.h"
#include "files/paths.h"
#include "files/plain_copy.h"
#include "files/refused_names.h"
#include "files/source_file.h"
#include "run/photo_fetch.h"
#include "run/report_row.h"
#include "run/run_messages.h"
#include "run/source_index.h"

namespace orvanta {

bool is_photo(const std::string& name, const ReductionSettings& reduction) {
    return reduction.is_resize_enabled && is_jpeg(name);
}

void refuse_share_name(const std::string& name, const std::string& dest_path, const NameWork& work) {
    if (!work.destination.refuses_share_names) return;
    if (const auto part = share_refused_part(name)) {
        throw FileError(FileOperation::name_refused, dest_path, 0,
                        {static_cast<std::uint64_t>(part->kind), static_cast<unsigned char>(part->character)});
    }
}

void record_failure(PreparedName& prepared, const std::exception& error, const NameWork& work) {
    prepared.file.reset();
    prepared.disk_bytes = 0;
    NameFailure& failure = prepared.failure;
    failure.sentence = error.what();
    const auto* file_error = dynamic_cast<const FileError*>(&error);
    if (file_error == nullptr) return;
    const bool in_destination = file_error->in_destination();
    const ErrorKind kind = (in_destination ? work.destination : work.source).kind_of(file_error->error_number());
    if (in_destination) failure.in_destination = kind;
    if (kind == ErrorKind::network && file_error->failure()) {
        failure.network = file_error->failure();
        failure.network_in_destination = in_destination;
        failure.failed_at = std::chrono::steady_clock::now();
    }
}

PreparedName look_up(const std::string& name, const NameWork& work) noexcept {
    PreparedName prepared;
    try {
        prepared.src_path = work.available_files->find(name);
    } catch (const std::exception& error) {
        prepared.lookup_failure = error.what();
    }
    return prepared;
}

PreparedName prepare_name(const std::string& name, const NameWork& work, const std::atomic<bool>* stop,
                          unsigned photo_cores, FetchedPhoto* fetched) noexcept {
    PreparedName prepared;
    if (fetched != nullptr) {
        prepared.src_path = fetched->src_path;
    } else {
        prepared = look_up(name, work);
        if (!prepared.src_path) return prepared;
    }
    const std::string& src_path = *prepared.src_path;
    try {
        const std::string dest_path = join_path(work.dest_dir, name);
        if (fetched != nullptr) {
            prepared.source = fetched->source;
            const PhotoJob job{src_path, dest_path, fetched->bytes ? &**fetched->bytes : nullptr};
            prepared.file = work.reducer->reduce_photo(job, work.reduction, photo_cores);
            // Reduced, its helper done with it: its block goes back, kept
            // for the next photos.
            fetched->bytes.reset();
            prepared.file_size = prepared.file->size();
            prepared.detail = run_messages::reduced_detail(work.reduction.resize_value_str);
            if (work.destination.flush_each_file) prepared.file->flush();
            return prepared;
        }
        refuse_share_name(name, dest_path, work);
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
    } catch (const std::exception& error) {
        record_failure(prepared, error, work);
    }
    return prepared;
}

}  // namespace orvanta
