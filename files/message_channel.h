#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/unique_handle.h"

namespace orvanta {

// Messages between two processes, each whole, optionally carrying one
// open file: over a SOCK_SEQPACKET socket on POSIX systems, the file's
// descriptor passed along; over a message-mode pipe on Windows, the file's
// handle duplicated by the end that holds the other process's handle (the
// program, which owns its helpers): into the helper when it sends, out of
// the helper when it receives. A helper holds no handle to the program.
struct ChannelMessage {
    std::vector<std::uint8_t> bytes;
    UniqueHandle file;
};

inline constexpr std::size_t kMaxChannelMessage = 64 * 1024;

// One end of a channel. On Windows, peer_process is the process at the other
// end, with the right to duplicate handles in and out of it, on the
// program's end; none on the helper's.
struct ChannelEnd {
    NativeHandle channel;
    NativeHandle peer_process = no_handle();
};

// False when the message could not be sent (the other side is gone). The
// file stays the sender's to close.
bool send_message(const ChannelEnd& end, const std::vector<std::uint8_t>& bytes, NativeHandle file = no_handle());
// The same, the file given away with the message: the sender keeps no
// handle of it (on Windows, an end without the other process's handle
// leaves its own for the receiver to take, and close).
bool give_message(const ChannelEnd& end, const std::vector<std::uint8_t>& bytes, UniqueHandle file);

// The next message; none when the other side closed its end or failed, or,
// with a timeout, when nothing came in that time (timed_out then says so).
std::optional<ChannelMessage> receive_message(const ChannelEnd& end, std::optional<std::chrono::milliseconds> timeout,
                                              bool* timed_out = nullptr);

}  // namespace orvanta
