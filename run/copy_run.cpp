#include "run/copy_run.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <stdexcept>
#include <thread>

#include "files/committed_files.h"
#include "files/destination_care.h"
#include "files/file_error.h"
#include "files/file_state.h"
#include "run/commit_queue.h"
#include "run/name_list.h"
#include "run/name_pipeline.h"
#include "run/report_writer.h"
#include "run/run_messages.h"
#include "run/request_checks.h"
#include "run/source_index.h"
#include "files/spelling_key.h"

namespace orvanta {

namespace {

// Whether a name's prepared work stands as handling the name at its turn
// would have left it: its source still as it was when read (not changed,
// nor replaced by an earlier name's commit, nor locked), and no failure in
// the destination, which may have changed since (files of the workers
// running ahead filling it, say).
//
// A source on a network or FUSE file system other than the destination's
// is not looked at again: no commit of this run can reach it, and what
// others change there shows only once the client's cache of its
// attributes expires, so a second look would tell nothing reliable while
// costing a round trip per name on the run's own thread.
bool still_stands(const PreparedName& prepared, bool remote_source, std::uint64_t dest_device) {
    if (prepared.retry_at_turn) return false;
    if (remote_source && prepared.source.error == 0 && prepared.source.device != dest_device) return true;
    return prepared.source == file_state(*prepared.src_path);
}

// Puts a name's complete file in place, unless its path reaches a file that
// this run put there under another spelling; records it.
void put_in_place(PreparedFile& file, std::uint64_t size, CommittedFiles& committed) {
    committed.refuse_other_spelling(file.final_path());
    file.commit();
    committed.record(file.final_path(), size);
}

// What a name's commit came to: in place, failed (with the sentence), or to
// be done again because what was prepared no longer stands.
struct CommitResult {
    enum class Outcome { in_place, failed, again } outcome = Outcome::again;
    std::string failure;
};

// A name whose row is not recorded yet: known at once, or once its commit
// has finished.
struct NameUnderWay {
    std::size_t position = 0;
    std::string src_path;
    PreparedName prepared;
    std::optional<ReportRow> row;  // known without a commit
    std::size_t ticket = 0;
    CommitResult result;
};

// Puts a prepared name in place if it still stands. A name the file system
// refuses, a file of this run under another spelling, or one another
// program holds open stays so when tried again at once; any other failure
// of the rename means the destination changed meanwhile, and the name is to
// be done again.
CommitResult commit_prepared(PreparedName& prepared, bool remote_source, std::uint64_t dest_device,
                             CommittedFiles& committed) noexcept {
    try {
        if (!still_stands(prepared, remote_source, dest_device)) return {};
        if (!prepared.file) return {CommitResult::Outcome::failed, prepared.failure};
        try {
            put_in_place(*prepared.file, prepared.file_size, committed);
            return {CommitResult::Outcome::in_place, {}};
        } catch (const std::exception& error) {
            if (failed_at(error, FileOperation::name_refused) || failed_at(error, FileOperation::other_spelling) ||
                failed_at(error, FileOperation::target_in_use)) {
                return {CommitResult::Outcome::failed, error.what()};
            }
        }
    } catch (const std::exception& error) {
        return {CommitResult::Outcome::failed, error.what()};
    }
    return {};
}

unsigned core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// How many names are worked on at once: one per core on local disks; on
// network and FUSE file systems, where each request mostly waits for its
// answer, as many as keep enough requests in flight.
unsigned default_workers(const SourceIndex& available_files, const FileSystemFacts& destination) {
    if (available_files.remote() || destination.remote) return kRemoteRequestsInFlight;
    return core_count();
}

}  // namespace

RunOutcome run_copy(const RunRequest& request, const ImageReducer* reducer, RunHooks& hooks, unsigned workers) {
    const std::vector<std::string> file_names = parse_file_names(request.names_text);
    std::optional<RunNotice> failed = check_request(request.src_dir, request.dest_dir, file_names);
    if (!failed) failed = check_imaging(request.reduction.is_resize_enabled, reducer != nullptr, request.imaging_remedy);
    if (failed) {
        RunOutcome stopped;
        stopped.notice = std::move(*failed);
        return stopped;
    }

    hooks.begin(static_cast<int>(file_names.size()));
    if (reducer != nullptr) {
        const auto photos = std::count_if(file_names.begin(), file_names.end(),
                                          [&](const std::string& name) { return is_photo(name, request.reduction); });
        if (photos > 0) reducer->start_early(std::min(core_count(), static_cast<unsigned>(photos)));
    }
    // What a killed run of this program left behind goes first.
    remove_stale_temporaries(request.dest_dir);
    const SourceIndex available_files = scan_source_directory(request.src_dir);
    RunOutcome run =
        handle_names(file_names, available_files, request.dest_dir, request.reduction, reducer, hooks, workers);
    hooks.names_done();

    run.report_line = write_report(request.dest_dir, run.tally, run.rows);
    // The final message says the files are there: on the disk, not only in
    // its cache, so a stick pulled out at that message loses nothing.
    sync_file_system(request.dest_dir);
    run.notice = final_notice(run.tally, hooks.cancel_requested(), run.report_line);
    return run;
}

RunOutcome handle_names(const std::vector<std::string>& file_names, const SourceIndex& available_files,
                        const std::string& dest_dir, const ReductionSettings& reduction,
                        const ImageReducer* reducer, RunHooks& hooks, unsigned workers) {
    RunOutcome run;
    run.tally.total_files = static_cast<int>(file_names.size());
    run.rows.reserve(file_names.size());

    // Workers do each name's file work ahead of its turn; here, in name
    // order, every name gets its progress step, then its commit (the rename
    // into place) or its failure, then its row: what the user sees and what
    // lands in the destination is what one name after another gives. On a
    // destination on a share, commits are issued in that order with many in
    // flight, the rows recorded in name order as they complete; names that
    // might be one file never have commits in flight together.
    const NameWork work{available_files, dest_dir, reduction, reducer, examine_file_system(dest_dir)};
    NamePipeline pipeline(file_names, work, workers != 0 ? workers : default_workers(available_files, work.destination),
                          core_count());
    CommittedFiles committed(work.destination.remote);
    const std::uint64_t dest_device = device_of(dest_dir);
    const bool remote_source = available_files.remote();
    const std::function<void()> wait = [&hooks] { hooks.waiting(); };
    std::deque<NameUnderWay> under_way;  // in name order
    // After the names its jobs work on: it waits for them as it goes.
    CommitQueue commits(work.destination.remote ? kRemoteRequestsInFlight : 0);

    const auto record = [&](std::size_t position, const std::string& src_path, const std::string& detail,
                            const CommitResult& result) {
        const std::string& name = file_names[position];
        if (result.outcome == CommitResult::Outcome::in_place) {
            ++run.tally.success_count;
            run.rows.push_back(success_row(name, src_path, detail));
        } else {
            ++run.tally.failed_count;
            run.rows.push_back(failure_row(name, src_path, result.failure));
        }
    };
    // Done again now, alone, on a worker while the window stays drawn:
    // what was prepared after it goes, and nothing runs ahead meanwhile, so
    // that no other name takes room from it; the names after it are
    // prepared anew.
    const auto do_again = [&](NameUnderWay& name) {
        name.prepared = pipeline.redo(name.position, wait);
        if (!name.prepared.file) {
            name.result = {CommitResult::Outcome::failed,
                           name.prepared.failure.empty() ? name.prepared.lookup_failure : name.prepared.failure};
            return;
        }
        try {
            put_in_place(*name.prepared.file, name.prepared.file_size, committed);
            name.result = {CommitResult::Outcome::in_place, {}};
        } catch (const std::exception& error) {
            name.result = {CommitResult::Outcome::failed, error.what()};
        }
    };
    // Records the rows of the names at the front whose work is done; with
    // all, every row. A name to be done again is done once every commit
    // issued has landed.
    const auto record_done = [&](bool all) {
        while (!under_way.empty()) {
            NameUnderWay& front = under_way.front();
            if (front.row) {
                run.rows.push_back(std::move(*front.row));
            } else {
                if (!all && !commits.finished(front.ticket)) return;
                commits.wait_for(front.ticket, wait);
                if (front.result.outcome == CommitResult::Outcome::again) {
                    commits.drain(wait);
                    do_again(front);
                }
                record(front.position, front.src_path, front.prepared.detail, front.result);
            }
            under_way.pop_front();
        }
    };

    for (std::size_t i = 0; i < file_names.size(); ++i) {
        const std::string& name = file_names[i];
        if (hooks.cancel_requested()) {
            if (run.tally.cancelled_count == 0) {
                // The commits already issued finish, and keep their rows.
                record_done(true);
                pipeline.stop();
                if (reducer != nullptr) reducer->abandon_work();
            }
            ++run.tally.cancelled_count;
            run.rows.push_back(cancelled_row(name));
            continue;
        }
        hooks.progress_step(static_cast<int>(i) + 1, name);

        PreparedName prepared = pipeline.take(i, wait);
        if (prepared.retry_at_turn && prepared.src_path && prepared.lookup_failure.empty()) {
            // Its room may have gone to later names' files: done again now,
            // as one name after another would, once every earlier name is
            // in place and before any later one is.
            record_done(true);
            NameUnderWay again;
            again.position = i;
            again.src_path = *prepared.src_path;
            again.prepared = std::move(prepared);
            do_again(again);
            record(i, again.src_path, again.prepared.detail, again.result);
            continue;
        }
        NameUnderWay& current = under_way.emplace_back();
        current.position = i;
        current.prepared = std::move(prepared);
        if (!current.prepared.lookup_failure.empty()) {
            // Not even looked up: where its file would be is not known.
            ++run.tally.failed_count;
            current.row = failure_row(name, std::string(run_messages::kNone), current.prepared.lookup_failure);
        } else if (!current.prepared.src_path) {
            ++run.tally.failed_count;
            current.row = not_found_row(name);
        } else {
            current.src_path = *current.prepared.src_path;
            current.ticket = commits.issue(
                spelling_key(name),
                [&current, remote_source, dest_device, &committed] {
                    current.result = commit_prepared(current.prepared, remote_source, dest_device, committed);
                },
                wait);
        }
        record_done(false);
    }
    record_done(true);
    // Workers still on names after a cancel end their piece; the window
    // stays drawn meanwhile.
    pipeline.finish(wait);
    return run;
}

RunNotice final_notice(const RunTally& tally, bool cancelled, std::string_view report_line) {
    return run_messages::run_finished(tally.success_count, tally.total_files, cancelled, report_line);
}

}  // namespace orvanta
