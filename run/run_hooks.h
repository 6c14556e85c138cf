#pragma once

#include <chrono>
#include <string>

#include "run/share_outage.h"

#include "run/run_bell.h"

namespace orvanta {

// What the run needs from whoever drives it. The run's own thread (the
// window's) makes no request of a file system while a run is under way:
// what it waits for runs on other threads, and every wait calls back here.
//
// begin comes once the checks have passed, before the scan (the window
// clears its cancel flag and opens its progress dialog there); a progress
// step comes before each handled name, and is where the user may ask to
// cancel; names_done comes when every name has its row, before the report
// is written, and report_done once it is written or given up, before the
// final message. While the run waits for work on its other threads,
// waiting is called as the run's thread turns to its driver while it waits
// for its other threads, and idle then passes the time until the bell rings
// (run_bell.h) or the time given is over: the window waits in its event
// loop, answering everything but input as it comes (painting, a screen
// reader's questions), and takes input only in progress_step and while a
// share is waited for.
//
// While the run waits for a share that stopped answering (a request failed
// for the network, or one has gone unanswered for 2 s), waiting_for_share
// is called about every 50 ms with how long the share has been away; the
// window says so and takes input there. Before names_done a cancel ends the
// wait; after it, while the report waits, the user may stop waiting
// (stop_waiting_requested), and the report is not written. share_back comes
// when the wait is over. share_patience paces the tries (tests wait less).
class RunHooks {
public:
    virtual ~RunHooks() = default;
    virtual void begin(int /*total_files*/) {}
    virtual void progress_step(int idx, const std::string& name) = 0;
    virtual bool cancel_requested() const = 0;
    virtual void waiting() {}
    virtual void idle(BellCount since, std::chrono::milliseconds at_most) { wait_for_bell(since, at_most); }
    virtual void waiting_for_share(std::chrono::seconds /*away*/) {}
    virtual void share_back() {}
    virtual SharePatience share_patience() const { return {}; }
    virtual void names_done() {}
    virtual bool stop_waiting_requested() const { return false; }
    virtual void report_done() {}
};

}  // namespace orvanta
