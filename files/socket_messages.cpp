#include "files/socket_messages.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "files/interrupted.h"

namespace orvanta {

bool send_message(int socket, const std::vector<std::uint8_t>& bytes, int fd) {
    iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    const ssize_t sent = retry_interrupted([&] { return ::sendmsg(socket, &message, MSG_NOSIGNAL); });
    return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<SocketMessage> receive_message(int socket, std::optional<std::chrono::milliseconds> timeout,
                                             bool* timed_out) {
    if (timed_out != nullptr) *timed_out = false;
    if (timeout) {
        pollfd waiting{socket, POLLIN, 0};
        const int ready = retry_interrupted([&] { return ::poll(&waiting, 1, static_cast<int>(timeout->count())); });
        if (ready == 0 && timed_out != nullptr) *timed_out = true;
        if (ready <= 0) return std::nullopt;
    }
    SocketMessage received;
    received.bytes.resize(kMaxSocketMessage);
    iovec part{received.bytes.data(), received.bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = retry_interrupted([&] { return ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC); });
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
            received.fd = UniqueFd(fd);
        }
    }
    if (got <= 0) return std::nullopt;
    received.bytes.resize(static_cast<std::size_t>(got));
    return received;
}

MessageWriter& MessageWriter::number(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

MessageWriter& MessageWriter::text(const std::string& value) {
    number(static_cast<std::uint32_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
}

bool MessageReader::number(std::uint32_t& value) {
    if (bytes_.size() - at_ < 4) {
        at_ = bytes_.size();
        return false;
    }
    value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes_[at_ + i]} << (8 * i);
    at_ += 4;
    return true;
}

bool MessageReader::text(std::string& value) {
    std::uint32_t size = 0;
    if (!number(size) || bytes_.size() - at_ < size) {
        at_ = bytes_.size();
        return false;
    }
    value.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
    return true;
}

}  // namespace orvanta
