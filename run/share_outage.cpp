#include "run/share_outage.h"

#include <algorithm>

namespace orvanta {

ShareOutage::Clock::duration ShareOutage::next_wait(Clock::time_point now) {
    if (!began_) {
        began_ = now;
        next_ = patience_.first_wait;
    }
    const Clock::duration wait = next_;
    next_ = std::min(next_ * 2, patience_.longest_wait);
    return wait;
}

void ShareOutage::answered() { began_.reset(); }

ShareOutage::Clock::duration ShareOutage::length(Clock::time_point now) const {
    return began_ ? now - *began_ : Clock::duration::zero();
}

}  // namespace orvanta
