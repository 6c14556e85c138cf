#include "run/copy_run.h"

#include <exception>

#include "files/paths.h"
#include "files/plain_copy.h"
#include "run/name_list.h"
#include "run/report_writer.h"
#include "run/request_checks.h"
#include "run/source_index.h"

namespace orvanta {

namespace {

// The file work for one found name: photos are reduced when the option is
// on, by the name's extension alone; everything else is copied plainly.
// Returns the success row's detail.
std::string perform_file_operation(const std::string& name, const std::string& src_path,
                                   const std::string& dest_path, const ReductionSettings& reduction,
                                   const ImageReducer* reducer) {
    if (reduction.is_resize_enabled && is_jpeg(name)) {
        reducer->process_image_resize(src_path, dest_path, reduction);
        return "画像を縮小してコピーしました（指定値: " + reduction.resize_value_str + "）";
    }
    copy_file_plain(src_path, dest_path);
    return kPlainCopyDetail;
}

}  // namespace

RunOutcome run_copy(const RunRequest& request, const ImageReducer* reducer, RunHooks& hooks) {
    const std::vector<std::string> file_names = parse_file_names(request.names_text);
    std::optional<RunNotice> failed = check_request(request.src_dir, request.dest_dir, file_names);
    if (!failed) failed = check_imaging(request.reduction.is_resize_enabled, reducer != nullptr);
    if (failed) {
        RunOutcome stopped;
        stopped.notice = std::move(*failed);
        return stopped;
    }

    hooks.begin(static_cast<int>(file_names.size()));
    const SourceIndex available_files = scan_source_directory(request.src_dir);
    RunOutcome run = handle_names(file_names, available_files, request.dest_dir, request.reduction, reducer, hooks);
    hooks.names_done();

    run.report_line = write_report(request.dest_dir, run.tally, run.rows);
    run.notice = final_notice(run.tally, hooks.cancel_requested(), run.report_line);
    return run;
}

RunOutcome handle_names(const std::vector<std::string>& file_names, const SourceIndex& available_files,
                        const std::string& dest_dir, const ReductionSettings& reduction,
                        const ImageReducer* reducer, RunHooks& hooks) {
    RunOutcome run;
    run.tally.total_files = static_cast<int>(file_names.size());
    run.rows.reserve(file_names.size());

    int idx = 0;
    for (const std::string& name : file_names) {
        ++idx;
        if (hooks.cancel_requested()) {
            ++run.tally.cancelled_count;
            run.rows.push_back(cancelled_row(name));
            continue;
        }
        hooks.progress_step(idx, name);

        const std::optional<std::string> src_path = available_files.find(name);
        if (!src_path) {
            ++run.tally.failed_count;
            run.rows.push_back(not_found_row(name));
            continue;
        }
        const std::string dest_path = join_path(dest_dir, name);
        try {
            const std::string detail = perform_file_operation(name, *src_path, dest_path, reduction, reducer);
            ++run.tally.success_count;
            run.rows.push_back(success_row(name, *src_path, detail));
        } catch (const std::exception& error) {
            ++run.tally.failed_count;
            run.rows.push_back(failure_row(name, *src_path, error.what()));
        }
    }
    return run;
}

RunNotice final_notice(const RunTally& tally, bool cancelled, std::string_view report_line) {
    const std::string counts = std::to_string(tally.success_count) + " / " + std::to_string(tally.total_files) + " 件";
    if (cancelled) {
        return {RunNotice::Kind::warning, "処理中断",
                "処理を途中で中断しました。\n完了件数: " + counts + std::string(report_line)};
    }
    return {RunNotice::Kind::information, "処理完了", "コピー完了: " + counts + std::string(report_line)};
}

}  // namespace orvanta
