#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/unique_fd.h"

namespace orvanta {

// Messages between two processes over a SOCK_SEQPACKET socket, each whole,
// optionally carrying one open file descriptor.
struct SocketMessage {
    std::vector<std::uint8_t> bytes;
    UniqueFd fd;
};

inline constexpr std::size_t kMaxSocketMessage = 64 * 1024;

// False when the message could not be sent (the other side is gone).
bool send_message(int socket, const std::vector<std::uint8_t>& bytes, int fd = -1);

// The next message; none when the other side closed its end or failed, or,
// with a timeout, when nothing came in that time (timed_out then says so).
std::optional<SocketMessage> receive_message(int socket, std::optional<std::chrono::milliseconds> timeout,
                                             bool* timed_out = nullptr);

// Fields of a message, written and read in order: numbers and texts.
class MessageWriter {
public:
    MessageWriter& number(std::uint32_t value);
    MessageWriter& text(const std::string& value);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class MessageReader {
public:
    explicit MessageReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // Each read fails (returns false) past the end; the reader is then spent.
    bool number(std::uint32_t& value);
    bool text(std::string& value);
    // Whether every byte was read: a message with more is not the one expected.
    bool at_end() const { return at_ == bytes_.size(); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

}  // namespace orvanta
