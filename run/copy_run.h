#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/reduction.h"
#include "run/report_row.h"
#include "run/report_writer.h"
#include "run/run_hooks.h"
#include "run/run_notice.h"
#include "run/source_index.h"

namespace orvanta {


// What a run is asked to do: the settings as they stand when it starts.
struct RunRequest {
    std::string src_dir;     // as the file system spells it
    std::string dest_dir;
    std::string names_text;  // the whole names field, UTF-8
    ReductionSettings reduction;
    ImagingRemedy imaging_remedy;  // named when the reduction is on and the facility absent
};

struct RunOutcome {
    RunTally tally;
    std::vector<ReportRow> rows;  // one per entered name, in entered order
    std::string report_line;      // empty when a check stopped the run
    // The report, where it could not be put into the destination: the
    // final box offers to save it elsewhere.
    std::optional<UnwrittenReport> unwritten_report;
    RunNotice notice;             // the box that ends the run
};

// A whole run: the checks (a failed one ends the run with its warning and
// nothing touched), the scan of the source tree, every name, the report, and
// the final message. reducer is the image facility, or null without it.
// workers: how many threads do the names' file work ahead of their turn;
// 0 gives one per core, or more where the file systems are remote (see
// kRemoteRequestsInFlight). The calling thread makes no request of a file
// system itself: it drives the run through hooks, and waits (see RunWaits).
RunOutcome run_copy(const RunRequest& request, const ImageReducer* reducer, RunHooks& hooks, unsigned workers = 0);

// Handles every name in order: looks it up, copies a hit flat into dest_dir
// (reducing photos when the reduction is on), and records one row and one
// count. A failing name never stops the others; once a cancel is requested,
// the remaining names become cancelled rows. reducer may be null only when
// the reduction is off.
RunOutcome handle_names(const std::vector<std::string>& file_names, SourceIndex available_files,
                        const std::string& dest_dir, const ReductionSettings& reduction,
                        const ImageReducer* reducer, RunHooks& hooks, unsigned workers = 0);

// The message box that ends a run; report_line follows the counts directly.
RunNotice final_notice(const RunTally& tally, bool cancelled, std::string_view report_line);

}  // namespace orvanta
