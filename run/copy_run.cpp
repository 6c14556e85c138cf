#include "run/copy_run.h"

#include <algorithm>
#include <future>
#include <thread>

#include "files/destination_care.h"
#include "files/file_state.h"
#include "files/file_system_facts.h"
#include "files/requests_under_way.h"
#include "files/temporary_names.h"
#include "files/usable_cores.h"
#include "run/name_list.h"
#include "run/name_run.h"
#include "run/photo_fetch.h"
#include "run/request_checks.h"
#include "run/run_messages.h"
#include "run/run_waits.h"

namespace orvanta {

namespace {

// What the run learns of both sides before it begins.
struct Sides {
    FileSystemFacts source;
    FileSystemFacts destination;
    std::uint64_t dest_device = 0;
};

// Source and destination are looked at at once: on shares each look waits
// for its link.
Sides look_at_sides(const std::string& src_dir, const std::string& dest_dir) {
    std::future<FileSystemFacts> source =
        std::async(std::launch::async, for_this_owner([&src_dir] { return examine_file_system(src_dir); }));
    FileSystemFacts destination = examine_file_system(dest_dir);
    const std::uint64_t dest_device = device_of(dest_dir);
    return {source.get(), std::move(destination), dest_device};
}

// How many names are worked on at once: one per core on local disks; on
// network and FUSE file systems, where each request mostly waits for its
// answer, as many as keep enough requests in flight.
unsigned default_workers(const Sides& sides, unsigned cores) {
    if (sides.source.remote || sides.destination.remote) return kRemoteRequestsInFlight;
    return cores;
}

RunOutcome handle_names_waiting(const std::vector<std::string>& file_names,
                                std::shared_ptr<const SourceIndex> available_files, const std::string& dest_dir,
                                const ReductionSettings& reduction, const ImageReducer* reducer, RunHooks& hooks,
                                unsigned workers, const Sides& sides, RunWaits& waits) {
    // The cores this run may keep busy, as it starts: one worker and one
    // photo at a time for each.
    const unsigned cores = usable_cores();
    // Photos off a share are read ahead while others are reduced.
    std::shared_ptr<FetchBudget> fetch_budget;
    if (reduction.is_resize_enabled && sides.source.remote) {
        // Blocks kept: two a core, for the photos whose reductions end
        // before the next reads begin.
        fetch_budget = std::make_shared<FetchBudget>(FetchBudget::for_this_machine(cores), 2 * cores);
    }
    auto work = std::make_shared<const NameWork>(
        NameWork{available_files, dest_dir, reduction, reducer, sides.destination, sides.source, fetch_budget});
    auto landing =
        std::make_shared<Landing>(sides.source, sides.destination, available_files->remote(), sides.dest_device);
    NameRun names(std::make_shared<const std::vector<std::string>>(file_names), std::move(work), std::move(landing),
                  hooks, waits, workers != 0 ? workers : default_workers(sides, cores), cores);
    return names.handle_all();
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

    // Both sides looked at, and what a killed run of this program left
    // behind removed, before anything else; on a share each look waits for
    // the link, while the window shows the run begun.
    const std::string src_dir = request.src_dir;
    const std::string dest_dir = request.dest_dir;
    Errand<Sides> looking([src_dir, dest_dir] {
        Sides looked = look_at_sides(src_dir, dest_dir);
        remove_stale_temporaries(dest_dir);
        return looked;
    });
    hooks.begin(static_cast<int>(file_names.size()));
    if (reducer != nullptr) {
        const auto photos = std::count_if(file_names.begin(), file_names.end(),
                                          [&](const std::string& name) { return is_photo(name, request.reduction); });
        if (photos > 0) reducer->start_early(std::min(usable_cores(), static_cast<unsigned>(photos)));
    }
    RunWaits waits(hooks);
    const std::optional<Sides> sides = waits.wait_for(looking);
    // Where the user would not wait for that, every name is cancelled.
    const Sides known = sides.value_or(Sides{});
    waits.watch_shares(known.source.network || known.destination.network);
    auto available_files = std::make_shared<const SourceIndex>(
        sides ? scan_source_directory(request.src_dir, known.source, waits) : SourceIndex{});
    RunOutcome run = handle_names_waiting(file_names, std::move(available_files), request.dest_dir, request.reduction,
                                          reducer, hooks, workers, known, waits);
    hooks.names_done();

    waits.writing_report();
    ReportOutcome report = write_report(request.dest_dir, run.tally, run.rows, known.destination, waits);
    run.report_line = std::move(report.line);
    run.unwritten_report = std::move(report.unwritten);
    // Files given up while the share was away, now that it answers; and
    // the final message says the files are there: on the disk, not only in
    // its cache, so a stick pulled out at that message loses nothing.
    waits.errand<bool>([dest_dir] {
        remove_kept_temporaries();
        sync_file_system(dest_dir);
        return true;
    });
    hooks.report_done();
    if (reducer != nullptr) reducer->run_over();
    run.notice = final_notice(run.tally, hooks.cancel_requested(), run.report_line);
    return run;
}

RunOutcome handle_names(const std::vector<std::string>& file_names, SourceIndex available_files,
                        const std::string& dest_dir, const ReductionSettings& reduction,
                        const ImageReducer* reducer, RunHooks& hooks, unsigned workers) {
    RunWaits waits(hooks);
    const Sides sides = look_at_sides(available_files.root(), dest_dir);
    waits.watch_shares(sides.source.network || sides.destination.network);
    return handle_names_waiting(file_names, std::make_shared<const SourceIndex>(std::move(available_files)), dest_dir,
                                reduction, reducer, hooks, workers, sides, waits);
}

RunNotice final_notice(const RunTally& tally, bool cancelled, std::string_view report_line) {
    return run_messages::run_finished(tally.success_count, tally.total_files, cancelled, report_line);
}

}  // namespace orvanta
