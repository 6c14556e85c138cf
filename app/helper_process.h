#pragma once

#include <cstdint>
#include <string>

#include "files/message_channel.h"
#include "files/unique_handle.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace orvanta {

// One reduction helper process and the program's end of the channel to it.
// Windows puts every helper in one job object of the program: each may take
// at most kHelperMemoryLimit, and all end with the program, however it ends.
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
    // Whether it still runs; it is not reaped.
    bool running() const;
    // Ends it now, from any thread.
    void kill() const;
    // Waits for it to end and says how it ended, for the photo it was on;
    // ended_by_program: kill() ended it.
    std::string describe_end(bool ended_by_program);

private:
#ifdef _WIN32
    UniqueHandle process_;
    UniqueHandle pipe_;
#else
    pid_t pid_ = -1;
    UniqueHandle socket_;
    bool reaped_ = false;
#endif
};

}  // namespace orvanta
