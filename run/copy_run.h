#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/reduction.h"
#include "run/report_row.h"
#include "run/run_notice.h"

namespace orvanta {

class SourceIndex;

// What the run needs from whoever drives it: a progress step before each
// handled name (where the user may ask to cancel) and the cancel request.
class RunHooks {
public:
    virtual ~RunHooks() = default;
    virtual void progress_step(int idx, const std::string& name) = 0;
    virtual bool cancel_requested() const = 0;
};

struct RunOutcome {
    RunTally tally;
    std::vector<ReportRow> rows;  // one per entered name, in entered order
};

// Handles every name in order: looks it up, copies a hit flat into dest_dir
// (reducing photos when the reduction is on), and records one row and one
// count. A failing name never stops the others; once a cancel is requested,
// the remaining names become cancelled rows. reducer may be null only when
// the reduction is off.
RunOutcome handle_names(const std::vector<std::string>& file_names, const SourceIndex& available_files,
                        const std::string& dest_dir, const ReductionSettings& reduction,
                        const ImageReducer* reducer, RunHooks& hooks);

// The message box that ends a run; report_line follows the counts directly.
RunNotice final_notice(const RunTally& tally, bool cancelled, std::string_view report_line);

}  // namespace orvanta
