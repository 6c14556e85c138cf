#pragma once

#include <chrono>
#include <optional>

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

// When the oldest request still out was made; none when every request was
// answered.
std::optional<std::chrono::steady_clock::time_point> oldest_unanswered_request() noexcept;

// Makes a request of a file system, marked as under way until it returns,
// again for as long as a signal interrupts it.
template <typename SystemCall>
auto ask_file_system(SystemCall call) {
    const AwaitingAnswer awaiting;
    return retry_interrupted(call);
}

}  // namespace orvanta
