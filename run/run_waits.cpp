#include "run/run_waits.h"

#include <atomic>

#include "files/requests_under_way.h"

namespace orvanta {

namespace {

// How often the window takes input, and the share is asked, while a run
// waits for a share that is away.
constexpr auto kPumpInterval = std::chrono::milliseconds(50);
constexpr auto kProbeInterval = std::chrono::milliseconds(250);

std::chrono::seconds whole_seconds(RunWaits::Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration);
}

// Asks a share whether it answers, at once and then every kProbeInterval,
// on a thread of its own, let go: a share that holds requests may keep the
// question for minutes, and the wait ends on a cancel whatever it does.
struct Probe {
    std::atomic<bool> stop{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> asked{false};             // at least once
    std::atomic<bool> answered_first{false};    // the first time it was asked
};

std::shared_ptr<Probe> start_probe(const std::string& folder, const FileSystemFacts& facts) {
    auto probe = std::make_shared<Probe>();
    let_go([probe, folder, facts] {
        for (bool first = true; !probe->stop; first = false) {
            if (!first) std::this_thread::sleep_for(kProbeInterval);
            if (probe->stop) return;
            const bool answers = file_system_answers(folder, facts);
            probe->answered_first = first && answers;
            probe->asked = true;
            if (answers) {
                probe->answered = true;
                ring_bell();
                return;
            }
        }
    });
    return probe;
}

}  // namespace

bool RunWaits::asked_to_stop() const {
    if (writing_report_) return declined_ || hooks_.stop_waiting_requested();
    return hooks_.cancel_requested();
}

void RunWaits::stop_telling() {
    if (!telling_) return;
    telling_ = false;
    hooks_.share_back();
}

void RunWaits::writing_report() {
    stop_telling();
    writing_report_ = true;
    declined_ = false;
    asking_.reset();
    owner_ = new_request_owner();
    asking_.emplace(owner_);
}

bool RunWaits::keep_waiting(BellCount since) {
    Clock::duration silent{};
    if (watch_shares_) {
        if (const auto oldest = oldest_unanswered_request(owner_)) silent = Clock::now() - *oldest;
    }
    if (silent >= kSilentShare) {
        telling_ = true;
        hooks_.waiting_for_share(whole_seconds(silent));
        if (asked_to_stop()) {
            declined_ = true;
            stop_telling();
            return false;
        }
    } else {
        stop_telling();
        hooks_.waiting();
        if (asked_to_stop() && silent >= kWaitAfterCancel) {
            declined_ = true;
            return false;
        }
    }
    hooks_.idle(since, kIdleAtMost);
    return true;
}

RunWaits::ShareAnswer RunWaits::wait_for_share(const std::string& folder, const FileSystemFacts& facts,
                                               Clock::time_point failed_at) {
    if (last_answered_ && *last_answered_ > failed_at) return ShareAnswer::at_once;
    if (asked_to_stop()) {
        declined_ = true;
        return ShareAnswer::not_waited;
    }
    const std::shared_ptr<Probe> probe = start_probe(folder, facts);
    const Clock::time_point started = Clock::now();
    ShareAnswer answer = ShareAnswer::after_wait;
    std::optional<Clock::time_point> until;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (probe->answered) {
            // Asked at once, it answered at once: it was never away.
            if (probe->answered_first && !outage_.under_way() && now - started < kSilentShare) {
                answer = ShareAnswer::at_once;
            }
            break;
        }
        // Away once the first question has gone unanswered, or once it
        // has been out for kSilentShare: a failure met long before its
        // name's turn says nothing of the share now.
        if (probe->asked && !until) until = now + outage_.next_wait(now);
        if (until && now >= *until) break;
        if (until || now - started >= kSilentShare) {
            telling_ = true;
            hooks_.waiting_for_share(whole_seconds(outage_.under_way() ? outage_.length(now) : now - failed_at));
        } else {
            hooks_.waiting();
        }
        if (asked_to_stop()) {
            declined_ = true;
            answer = ShareAnswer::not_waited;
            break;
        }
        // The window answers what comes meanwhile; the share's answer rings.
        const Clock::time_point next = Clock::now() + kPumpInterval;
        for (Clock::time_point at = Clock::now(); at < next && !probe->answered; at = Clock::now()) {
            hooks_.idle(bell_count(), std::chrono::ceil<std::chrono::milliseconds>(next - at));
        }
    }
    probe->stop = true;
    stop_telling();
    return answer;
}

void RunWaits::answered() {
    last_answered_ = Clock::now();
    declined_ = false;
    if (outage_.under_way()) outage_.answered();
}

}  // namespace orvanta
