#include "run/share_waits.h"

#include <atomic>
#include <memory>
#include <thread>

#include "files/file_system_facts.h"

namespace orvanta {

namespace {

using Clock = ShareOutage::Clock;

// How often the window is pumped, and the share asked, while waiting.
constexpr auto kPumpInterval = std::chrono::milliseconds(50);
constexpr auto kProbeInterval = std::chrono::milliseconds(250);

// A share's answer to the probe: on a thread of its own, detached, as a
// request to a share that went away may take a client's timeout to come
// back, and the wait ends at once on a cancel whatever it does.
struct Probe {
    std::atomic<bool> stop{false};
    std::atomic<bool> answered{false};
};

std::shared_ptr<Probe> start_probe(const std::string& folder) {
    auto probe = std::make_shared<Probe>();
    std::thread([probe, folder] {
        FileSystemFacts share;
        share.remote = true;
        while (!probe->stop) {
            std::this_thread::sleep_for(kProbeInterval);
            if (probe->stop) return;
            if (file_system_answers(folder, share)) {
                probe->answered = true;
                return;
            }
        }
    }).detach();
    return probe;
}

std::chrono::seconds whole_seconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration);
}

}  // namespace

ShareWaits::End ShareWaits::wait(const std::string& folder) {
    const Clock::time_point now = Clock::now();
    if (hooks_.cancel_requested()) {
        outage_.give_up(now);
        hooks_.share_back();
        return End::cancelled;
    }
    const std::optional<Clock::duration> wait = outage_.next_wait(now);
    if (!wait) {
        hooks_.share_back();
        return End::gone;
    }
    const std::shared_ptr<Probe> probe = start_probe(folder);
    End end = End::retry;
    for (const Clock::time_point until = now + *wait; Clock::now() < until && !probe->answered;) {
        hooks_.waiting_for_share(whole_seconds(outage_.length(Clock::now())));
        if (hooks_.cancel_requested()) {
            outage_.give_up(Clock::now());
            hooks_.share_back();
            end = End::cancelled;
            break;
        }
        std::this_thread::sleep_for(kPumpInterval);
    }
    probe->stop = true;
    return end;
}

void ShareWaits::answered() {
    if (!outage_.under_way()) return;
    last_answered_ = Clock::now();
    outage_.answered();
    hooks_.share_back();
}

FileError ShareWaits::gone_failure(const Failure& failure) const {
    const auto away = static_cast<std::uint64_t>(whole_seconds(outage_.length(Clock::now())).count());
    return FileError(FileOperation::share_away, failure.path, failure.error_number, {away});
}

}  // namespace orvanta
