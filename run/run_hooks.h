#pragma once

#include <chrono>
#include <string>

#include "run/share_outage.h"

namespace orvanta {

// What the run needs from whoever drives it. begin comes once the checks
// have passed, before the scan (the window clears its cancel flag and opens
// its progress dialog there); a progress step comes before each handled
// name, and is where the user may ask to cancel; names_done comes when every
// name has its row, before the report is written. While a name's work is
// still under way when its turn comes, waiting is called about every 20 ms,
// where the window repaints but takes no input.
//
// While the run waits for a share that stopped answering (a name's, a
// folder's listing, the report), waiting_for_share is called about every
// 50 ms with how long the share has been away; the window says so and takes
// input there, so the user may cancel, which ends the wait at once.
// share_back comes when the wait is over. share_patience is how long the
// run waits (tests wait less).
class RunHooks {
public:
    virtual ~RunHooks() = default;
    virtual void begin(int /*total_files*/) {}
    virtual void progress_step(int idx, const std::string& name) = 0;
    virtual bool cancel_requested() const = 0;
    virtual void waiting() {}
    virtual void waiting_for_share(std::chrono::seconds /*away*/) {}
    virtual void share_back() {}
    virtual SharePatience share_patience() const { return {}; }
    virtual void names_done() {}
};

}  // namespace orvanta
