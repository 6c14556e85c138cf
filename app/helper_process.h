#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/message_channel.h"

namespace orvanta {

// One reduction helper process and the program's end of the channel to it.
// Windows puts every helper in one job object of the program: each may take
// at most kHelperMemoryLimit, and all end with the program, however it ends.
// There the channel is a pipe that the current user alone may open, and
// whose one end is connected to what the program handed the helper.
class HelperProcess {
public:
    static constexpr std::uint64_t kHelperMemoryLimit = std::uint64_t{3} << 30;

    // Starts the helper at path; throws FileError when it cannot.
    explicit HelperProcess(const std::string& path);
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    // Ends the helper, should it still run, and reaps it.
    ~HelperProcess();

    ChannelEnd channel() const;
    // The system's number for it.
    std::uint32_t id() const;
    // Whether it still runs; it is not reaped.
    bool running() const;
    // Ends it now, from any thread.
    void kill() const;
    // Waits for it to end and says how it ended, for the photo it was on;
    // ended_by_program: kill() ended it.
    std::string describe_end(bool ended_by_program);

private:
    struct Started;  // the system's own handles of it
    std::unique_ptr<Started> started_;
};

}  // namespace orvanta
