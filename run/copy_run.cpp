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
#include "files/paths.h"
#include "files/spelling_key.h"
#include "files/temporary_names.h"
#include "run/commit_queue.h"
#include "run/name_list.h"
#include "run/name_pipeline.h"
#include "run/report_writer.h"
#include "run/request_checks.h"
#include "run/run_messages.h"
#include "run/share_waits.h"
#include "run/source_index.h"

namespace orvanta {

namespace {

// What a name's commit came to: in place, failed (with the sentence), to be
// done again because what was prepared no longer stands, or to be done
// again once the share that went away answers; or, for a name prepared
// again with an earlier one, still to be put in place.
struct CommitResult {
    enum class Outcome { in_place, failed, again, share_away, prepared } outcome = Outcome::again;
    std::string failure;
    std::optional<Failure> network;             // with share_away: what failed
    ShareOutage::Clock::time_point failed_at{};  // and when
};

CommitResult ended(CommitResult::Outcome outcome, std::string failure = {}) {
    return {outcome, std::move(failure), std::nullopt, {}};
}

CommitResult share_away(std::string failure, const std::optional<Failure>& network,
                        ShareOutage::Clock::time_point failed_at = ShareOutage::Clock::now()) {
    return {CommitResult::Outcome::share_away, std::move(failure), network, failed_at};
}

// What the run knows of both sides.
struct Sides {
    bool remote_source;
    std::uint64_t dest_device;
    const FileSystemFacts& source;
    const FileSystemFacts& destination;
};

// Whether a name's prepared work stands as handling the name at its turn
// would have left it: its source still as it was when read (not changed,
// nor replaced by an earlier name's commit, nor locked), and no failure in
// the destination, which may have changed since (files of the workers
// running ahead filling it, say). A source the share of which went away
// meanwhile gives share_away.
//
// A source on a network or FUSE file system other than the destination's
// is not looked at again: no commit of this run can reach it, and what
// others change there shows only once the client's cache of its
// attributes expires, so a second look would tell nothing reliable while
// costing a round trip per name on the run's own thread.
std::optional<CommitResult> unless_it_stands(const PreparedName& prepared, const Sides& sides) {
    if (prepared.retry_at_turn) return CommitResult{};
    if (sides.remote_source && prepared.source.error == 0 && prepared.source.device != sides.dest_device) {
        return std::nullopt;
    }
    const FileState now = file_state(*prepared.src_path);
    if (now.error != 0 && sides.source.kind_of(now.error) == ErrorKind::network) {
        const FileError failure(FileOperation::open_source, *prepared.src_path, now.error);
        return share_away(failure.what(), failure.failure());
    }
    if (prepared.source == now) return std::nullopt;
    return CommitResult{};
}

// Whether the name's source lies where this run's commits land: an earlier
// name put in place may then have replaced it.
bool reads_destination(const PreparedName& prepared, const Sides& sides) {
    return prepared.source.error == 0 && prepared.source.device == sides.dest_device;
}

// Puts a name's complete file in place, unless its path reaches a file that
// this run put there under another spelling; records it.
void put_in_place(PreparedFile& file, std::uint64_t size, CommittedFiles& committed) {
    committed.refuse_other_spelling(file.final_path());
    file.commit();
    committed.record(file.final_path(), size);
}

// Puts a prepared file in place. A name the file system refuses, a file of
// this run under another spelling, or one another program holds open stays
// so when tried again at once; a share that went away is waited for; any
// other failure of the rename means the destination changed meanwhile, and
// the name is to be done again.
CommitResult place(PreparedName& prepared, CommittedFiles& committed, const Sides& sides) {
    try {
        put_in_place(*prepared.file, prepared.file_size, committed);
        return ended(CommitResult::Outcome::in_place);
    } catch (const FileError& error) {
        if (failed_at(error, FileOperation::name_refused) || failed_at(error, FileOperation::other_spelling) ||
            failed_at(error, FileOperation::target_in_use)) {
            return ended(CommitResult::Outcome::failed, error.what());
        }
        if (sides.destination.kind_of(error.error_number()) == ErrorKind::network) {
            return share_away(error.what(), error.failure());
        }
        return ended(CommitResult::Outcome::again, error.what());
    }
}

// A name's work as prepared, come to its end: in place, or why not.
CommitResult settle_prepared(PreparedName& prepared, CommittedFiles& committed, const Sides& sides) {
    if (prepared.network_failure) return share_away(prepared.failure, prepared.network_failure, prepared.failed_at);
    if (!prepared.file) {
        return ended(CommitResult::Outcome::failed, prepared.failure.empty() ? prepared.lookup_failure : prepared.failure);
    }
    return place(prepared, committed, sides);
}

// Puts a prepared name in place if it still stands.
CommitResult commit_prepared(PreparedName& prepared, CommittedFiles& committed, const Sides& sides) noexcept {
    try {
        if (auto not_standing = unless_it_stands(prepared, sides)) return std::move(*not_standing);
        return settle_prepared(prepared, committed, sides);
    } catch (const std::exception& error) {
        return ended(CommitResult::Outcome::failed, error.what());
    }
}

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

unsigned core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// How many names are worked on at once: one per core on local disks; on
// network and FUSE file systems, where each request mostly waits for its
// answer, as many as keep enough requests in flight.
unsigned default_workers(const SourceIndex& available_files, const FileSystemFacts& destination) {
    if (available_files.remote() || destination.remote) return kRemoteRequestsInFlight;
    return core_count();
}

RunOutcome handle_names_waiting(const std::vector<std::string>& file_names, const SourceIndex& available_files,
                                const std::string& dest_dir, const ReductionSettings& reduction,
                                const ImageReducer* reducer, RunHooks& hooks, unsigned workers,
                                const FileSystemFacts& destination, ShareWaits& share_waits) {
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
    FileSystemFacts source_facts = examine_file_system(available_files.root());
    source_facts.remote = available_files.remote();
    const NameWork work{available_files, dest_dir, reduction, reducer, destination, source_facts};
    NamePipeline pipeline(file_names, work, workers != 0 ? workers : default_workers(available_files, work.destination),
                          core_count());
    CommittedFiles committed(work.destination.remote);
    const Sides sides{available_files.remote(), device_of(dest_dir), work.source, work.destination};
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
    const auto put_again = [&](NameUnderWay& name) {
        try {
            name.result = settle_prepared(name.prepared, committed, sides);
            // Its rename failed again: no third try.
            if (name.result.outcome == CommitResult::Outcome::again) name.result.outcome = CommitResult::Outcome::failed;
        } catch (const std::exception& error) {
            name.result = ended(CommitResult::Outcome::failed, error.what());
        }
    };
    const auto do_again = [&](NameUnderWay& name) {
        name.prepared = std::move(pipeline.redo({name.position}, wait).front());
        put_again(name);
    };
    // Once the share answers again, the name at the front is done again
    // together with the later names whose commits met the outage too, and
    // with those prepared ahead that met it: their files are prepared at
    // once, while the workers go on, and each is put in place at its turn.
    const auto do_again_after_outage = [&](NameUnderWay& name) {
        std::vector<NameUnderWay*> together{&name};
        for (NameUnderWay& later : under_way) {
            if (&later != &name && !later.row && commits.finished(later.ticket) &&
                (later.result.outcome == CommitResult::Outcome::share_away ||
                 later.result.outcome == CommitResult::Outcome::prepared)) {
                together.push_back(&later);
            }
        }
        std::vector<std::size_t> positions;
        for (const NameUnderWay* each : together) positions.push_back(each->position);
        std::vector<PreparedName> prepared = pipeline.prepare_again(positions, wait);
        for (std::size_t k = 0; k < together.size(); ++k) {
            together[k]->prepared = std::move(prepared[k]);
            together[k]->result = ended(CommitResult::Outcome::prepared);
        }
        put_again(name);
    };
    // A name to be done again is done now; one whose share went away, once
    // the share answers, for as long as the run waits for it. Past that
    // limit, a name is tried once more without waiting, and fails saying
    // the share stopped answering; a cancel ends the wait, the name failing
    // with what it met.
    const auto settle = [&](NameUnderWay& name) {
        if (name.result.outcome == CommitResult::Outcome::prepared) {
            name.result = commit_prepared(name.prepared, committed, sides);
        }
        if (name.result.outcome == CommitResult::Outcome::again) do_again(name);
        bool tried_once_more = false;
        while (name.result.outcome == CommitResult::Outcome::share_away) {
            ShareWaits::End end = ShareWaits::End::retry;
            if (share_waits.answered_since(name.result.failed_at) && !hooks.cancel_requested()) {
                // It failed before the share last answered: tried again at once.
            } else if (share_waits.given_up() && !tried_once_more && !hooks.cancel_requested()) {
                tried_once_more = true;
            } else {
                end = share_waits.wait(parent_folder(name.result.network->path));
            }
            if (end == ShareWaits::End::retry) {
                do_again_after_outage(name);
            } else {
                if (end == ShareWaits::End::gone) name.result.failure = share_waits.gone_failure(*name.result.network).what();
                name.result.outcome = CommitResult::Outcome::failed;
            }
        }
        if (name.result.outcome == CommitResult::Outcome::in_place) share_waits.answered();
    };
    // Records the row of the name at the front, once its commit is done.
    const auto record_front = [&] {
        NameUnderWay& front = under_way.front();
        if (front.row) {
            run.rows.push_back(std::move(*front.row));
        } else {
            commits.wait_for(front.ticket, wait);
            settle(front);
            // Its key was held while it was done again: later names that
            // might be the same file land only now.
            commits.release(front.ticket);
            record(front.position, front.src_path, front.prepared.detail, front.result);
        }
        under_way.pop_front();
    };
    // Records the rows of the names at the front whose work is done; with
    // all, every row.
    const auto record_done = [&](bool all) {
        while (!under_way.empty() && (all || under_way.front().row || commits.finished(under_way.front().ticket))) {
            record_front();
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
            settle(again);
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
            current.row = available_files.unlisted()
                              ? unsearched_row(name, available_files.unlisted()->what())
                              : not_found_row(name);
        } else {
            // The earliest name's commit can always go on: it waits for no
            // other. Once as many as may be are in flight, names are taken
            // back from the front until there is room.
            while (commits.full()) record_front();
            current.src_path = *current.prepared.src_path;
            current.ticket = commits.issue(
                spelling_key(name),
                [&current, &commits, &committed, &sides](std::size_t ticket) {
                    const bool earlier_landed = commits.earlier_finished(ticket);
                    current.result = commit_prepared(current.prepared, committed, sides);
                    if (current.result.outcome == CommitResult::Outcome::in_place && !earlier_landed &&
                        reads_destination(current.prepared, sides)) {
                        // It looked at its source before every earlier name
                        // had landed, and one of them may have replaced it:
                        // looked at again once they all have, and done again
                        // in its place if it changed.
                        commits.wait_earlier(ticket);
                        if (file_state(*current.prepared.src_path) != current.prepared.source) current.result = {};
                    }
                    const bool done = current.result.outcome == CommitResult::Outcome::in_place ||
                                      current.result.outcome == CommitResult::Outcome::failed;
                    return done ? CommitQueue::Key::release : CommitQueue::Key::hold;
                });
        }
        record_done(false);
    }
    record_done(true);
    // Workers still on names after a cancel end their piece; the window
    // stays drawn meanwhile.
    pipeline.finish(wait);
    return run;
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
    ShareWaits share_waits(hooks);
    const SourceIndex available_files = scan_source_directory(request.src_dir, &share_waits);
    const FileSystemFacts destination = examine_file_system(request.dest_dir);
    RunOutcome run = handle_names_waiting(file_names, available_files, request.dest_dir, request.reduction, reducer,
                                          hooks, workers, destination, share_waits);
    hooks.names_done();

    run.report_line = write_report(request.dest_dir, run.tally, run.rows, destination, &share_waits);
    // Files given up while the share was away, now that it answers.
    remove_kept_temporaries();
    // The final message says the files are there: on the disk, not only in
    // its cache, so a stick pulled out at that message loses nothing.
    sync_file_system(request.dest_dir);
    run.notice = final_notice(run.tally, hooks.cancel_requested(), run.report_line);
    return run;
}

RunOutcome handle_names(const std::vector<std::string>& file_names, const SourceIndex& available_files,
                        const std::string& dest_dir, const ReductionSettings& reduction,
                        const ImageReducer* reducer, RunHooks& hooks, unsigned workers) {
    ShareWaits share_waits(hooks);
    return handle_names_waiting(file_names, available_files, dest_dir, reduction, reducer, hooks, workers,
                                examine_file_system(dest_dir), share_waits);
}

RunNotice final_notice(const RunTally& tally, bool cancelled, std::string_view report_line) {
    return run_messages::run_finished(tally.success_count, tally.total_files, cancelled, report_line);
}

}  // namespace orvanta
