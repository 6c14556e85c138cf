#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "files/interrupted.h"
#include "files/message_channel.h"

namespace orvanta {

bool send_message(const ChannelEnd& end, const std::vector<std::uint8_t>& bytes, NativeHandle fd) {
    const int socket = end.channel;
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

// The receiver got its own descriptor; the sender's closes here.
bool give_message(const ChannelEnd& end, const std::vector<std::uint8_t>& bytes, UniqueHandle file) {
    return send_message(end, bytes, file.get());
}

std::optional<ChannelMessage> receive_message(const ChannelEnd& end, std::optional<std::chrono::milliseconds> timeout,
                                              bool* timed_out) {
    const int socket = end.channel;
    if (timed_out != nullptr) *timed_out = false;
    if (timeout) {
        pollfd waiting{socket, POLLIN, 0};
        const int ready = retry_interrupted([&] { return ::poll(&waiting, 1, static_cast<int>(timeout->count())); });
        if (ready == 0 && timed_out != nullptr) *timed_out = true;
        if (ready <= 0) return std::nullopt;
    }
    ChannelMessage received;
    received.bytes.resize(kMaxChannelMessage);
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
            received.file = UniqueHandle(fd);
        }
    }
    if (got <= 0) return std::nullopt;
    received.bytes.resize(static_cast<std::size_t>(got));
    return received;
}

}  // namespace orvanta
