#include "run/share_outage.h"

#include <algorithm>

namespace orvanta {

std::optional<ShareOutage::Clock::duration> ShareOutage::next_wait(Clock::time_point now) {
    if (given_up_) return std::nullopt;
    if (!began_) {
        began_ = now;
        next_ = patience_.first_wait;
    }
    const Clock::duration lasted = now - *began_;
    if (lasted >= patience_.longest_outage) {
        given_up_ = true;
        return std::nullopt;
    }
    // The last wait ends at the limit, for one more try there.
    const Clock::duration wait = std::min(next_, patience_.longest_outage - lasted);
    next_ = std::min(next_ * 2, patience_.longest_wait);
    return wait;
}

void ShareOutage::answered() {
    began_.reset();
    given_up_ = false;
}

void ShareOutage::give_up(Clock::time_point now) {
    if (!began_) began_ = now;
    given_up_ = true;
}

ShareOutage::Clock::duration ShareOutage::length(Clock::time_point now) const {
    return began_ ? now - *began_ : Clock::duration::zero();
}

}  // namespace orvanta
