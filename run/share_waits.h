#pragma once

#include <optional>
#include <string>

#include "files/failure.h"
#include "files/file_error.h"
#include "run/run_hooks.h"
#include "run/share_outage.h"

namespace orvanta {

// Waits out a share's outage for a run (see ShareOutage): the window told
// how long the share has been away and kept drawn, taking input, so that a
// cancel ends the wait at once; the share asked meanwhile whether it
// answers again, which ends the wait early. Local disks are never waited
// for: only failures the file layer tells as the network's come here.
class ShareWaits {
public:
    enum class End {
        retry,      // make the request again
        gone,       // the outage has lasted past its limit: the request fails
        cancelled,  // the user would not wait: the request fails
    };

    explicit ShareWaits(RunHooks& hooks) : hooks_(hooks), outage_(hooks.share_patience()) {}

    // A request in folder failed for the network: waits as the outage
    // allows.
    End wait(const std::string& folder);
    // A request went through: any outage is over.
    void answered();
    // Past the limit, failures are not waited for until a request goes through.
    bool given_up() const { return outage_.given_up(); }
    // Whether a request went through after the moment: one that failed for
    // the network before then is worth making again at once.
    bool answered_since(ShareOutage::Clock::time_point moment) const {
        return last_answered_ && *last_answered_ > moment;
    }
    // A request that failed for the network (failure) and is not made again:
    // how long the share has been away, with the failure's path and error.
    FileError gone_failure(const Failure& failure) const;

private:
    RunHooks& hooks_;
    ShareOutage outage_;
    std::optional<ShareOutage::Clock::time_point> last_answered_;
};

}  // namespace orvanta
