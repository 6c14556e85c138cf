#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "files/interrupted.h"

namespace orvanta {

// The requests to file systems that this process has made and that have
// not been answered yet. A share may hold a request for minutes without
// failing it (a hard-mounted or reconnecting client, a stuck FUSE client,
// Windows' redirector); from here the run tells that the share went
// silent, by the age of the oldest request still out.
//
// Marks a request under way on this thread for the object's life. Marks
// nest: only the outermost counts.
class AwaitingAnswer {
public:
    AwaitingAnswer() noexcept;
    ~AwaitingAnswer();
    AwaitingAnswer(const AwaitingAnswer&) = delete;
    AwaitingAnswer& operator=(const AwaitingAnswer&) = delete;
};

// On whose behalf a request is made: a run's names, or its report. A
// request keeps the owner it was made for, so that what an earlier run or
// a name let go still has out never counts as the silence of what is
// waited for now. 0 is no one's.
using RequestOwner = std::uint64_t;

// An owner no request had before.
RequestOwner new_request_owner() noexcept;

// The requests this thread makes for the object's life are owner's; the
// owner before is this thread's again afterwards.
class AskingFor {
public:
    explicit AskingFor(RequestOwner owner) noexcept;
    ~AskingFor();
    AskingFor(const AskingFor&) = delete;
    AskingFor& operator=(const AskingFor&) = delete;

private:
    RequestOwner before_;
};

// Whose requests this thread makes now.
RequestOwner current_request_owner() noexcept;

// A thread's task that asks for whoever the thread making it asks for:
// each thread a run starts is given its task this way.
template <typename Task>
auto for_this_owner(Task task) {
    return [owner = current_request_owner(), task = std::move(task)]() mutable {
        const AskingFor asking(owner);
        return task();
    };
}

// When the oldest request still out was made: of anyone's, or of owner's;
// none when every one was answered.
std::optional<std::chrono::steady_clock::time_point> oldest_unanswered_request() noexcept;
std::optional<std::chrono::steady_clock::time_point> oldest_unanswered_request(RequestOwner owner) noexcept;

// Makes a request of a file system, marked as under way until it returns,
// again for as long as a signal interrupts it.
template <typename SystemCall>
auto ask_file_system(SystemCall call) {
    const AwaitingAnswer awaiting;
    return retry_interrupted(call);
}

}  // namespace orvanta
