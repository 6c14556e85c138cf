#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "files/file_system_facts.h"
#include "files/requests_under_way.h"
#include "run/drawn_wait.h"
#include "run/let_go.h"
#include "run/run_hooks.h"
#include "run/share_outage.h"

namespace orvanta {

// How long a request may go unanswered on a share before the share counts
// as away, and, once the user has cancelled, how long the run still waits
// for an answer to what it has asked.
inline constexpr std::chrono::seconds kSilentShare{2};
inline constexpr std::chrono::seconds kWaitAfterCancel{1};

// A task under way on a thread of its own from the moment it is made, for
// a run's thread to wait for later (RunWaits::wait_for), doing other things
// meanwhile; its requests are those of whoever made it. Unwaited for, it
// ends by itself.
template <typename Result>
class Errand {
public:
    explicit Errand(std::function<Result()> task) : state_(std::make_shared<State>()) {
        let_go([state = state_, task = std::move(task)] {
            Result result = task();
            {
                const std::lock_guard lock(state->mutex);
                state->result = std::move(result);
            }
            ring_bell();
        });
    }

private:
    friend class RunWaits;
    struct State {
        std::mutex mutex;
        std::optional<Result> result;
    };
    std::shared_ptr<State> state_;
};

// The waits of a run's own thread, which makes no request of a file system
// itself: what it waits for runs on other threads, so that a share that
// holds requests for minutes never holds the window. Every wait keeps the
// window drawn. Where a side of the run lies on a share, a request
// unanswered for kSilentShare is the share gone silent, and a request that
// failed for the network the share gone: the window says how long it has
// been away and takes input, and the wait lasts until the share answers or
// the user will not wait (a cancel while the names are handled; "stop
// waiting" while the report is). A cancel otherwise lets what was asked be
// answered, for up to kWaitAfterCancel of silence.
//
// Silence is judged by the run's own requests alone, those of the threads
// it starts for its names and then, apart, those of its report: what an
// earlier run or a name let go still has out is not waited for. A name's
// wait judges every name's requests, for a name's turn may wait on
// others' (workers, commits in order) while none of its own is out.
// Made and ended on the run's thread, which asks for the run meanwhile.
class RunWaits {
public:
    using Clock = std::chrono::steady_clock;

    explicit RunWaits(RunHooks& hooks)
        : hooks_(hooks), outage_(hooks.share_patience()), owner_(new_request_owner()), asking_(std::in_place, owner_) {}

    // Whether either side of the run lies on a share: only there is a
    // request unanswered the share's silence.
    void watch_shares(bool on_a_share) { watch_shares_ = on_a_share; }
    // From here on the run waits to put its report in place: with its own
    // requests, and whatever the user declined while the names were
    // handled, the report is tried.
    void writing_report();

    // Called while the run's thread waits (KeepWaiting): false once the
    // wait is to end without what it waits for.
    bool keep_waiting(BellCount since);
    KeepWaiting keep_waiting_callback() {
        return [this](BellCount since) { return keep_waiting(since); };
    }

    // Waits for the errand as above: its result, or none when the wait
    // ended first.
    template <typename Result>
    std::optional<Result> wait_for(Errand<Result>& errand);
    // Does task on a thread of its own, waiting for it as above.
    template <typename Result>
    std::optional<Result> errand(std::function<Result()> task) {
        Errand<Result> sent(std::move(task));
        return wait_for(sent);
    }

    // How the share answered after a request failed for the network.
    enum class ShareAnswer {
        at_once,     // it answers: the failure may be the file's own
        after_wait,  // it was away, and answers again (or the wait before the next try is over)
        not_waited,  // the user would not wait
    };
    // A request in folder, on a file system of those facts, failed for the
    // network at failed_at: waits until its share answers. Where another
    // request went through since, the share answered at once.
    ShareAnswer wait_for_share(const std::string& folder, const FileSystemFacts& facts, Clock::time_point failed_at);
    // A request went through: any outage is over.
    void answered();

private:
    bool asked_to_stop() const;
    void stop_telling();

    RunHooks& hooks_;
    ShareOutage outage_;
    bool watch_shares_ = false;
    bool writing_report_ = false;
    bool telling_ = false;   // the window says the share is away
    bool declined_ = false;  // the user would not wait for the share as it is
    RequestOwner owner_;
    std::optional<AskingFor> asking_;
    std::optional<Clock::time_point> last_answered_;
};

template <typename Result>
std::optional<Result> RunWaits::wait_for(Errand<Result>& errand) {
    auto& state = *errand.state_;
    std::unique_lock lock(state.mutex);
    if (!wait_while_drawn(lock, [&] { return state.result.has_value(); }, keep_waiting_callback())) {
        return std::nullopt;
    }
    return std::move(state.result);
}

}  // namespace orvanta
