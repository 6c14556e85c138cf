#include <windows.h>

#include <cstring>

#include "files/message_channel.h"

namespace orvanta {

namespace {

// Each message starts with the number of the file it carries in the
// receiver's process, or -1.
constexpr std::size_t kFileField = sizeof(std::int64_t);

struct Event {
    HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Event() {
        if (handle != nullptr) ::CloseHandle(handle);
    }
};

// One read or write, overlapped so that a wait can end it; on a channel
// opened for plain calls it simply completes. Returns the bytes moved, or
// none on failure or when the time ran out (timed_out then says so).
template <typename Start>
std::optional<DWORD> transfer(HANDLE channel, std::optional<std::chrono::milliseconds> timeout, bool* timed_out,
                              Start start) {
    Event done;
    if (done.handle == nullptr) return std::nullopt;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.handle;
    DWORD moved = 0;
    if (start(&overlapped)) {
        if (!::GetOverlappedResult(channel, &overlapped, &moved, TRUE)) return std::nullopt;
        return moved;
    }
    if (::GetLastError() != ERROR_IO_PENDING) return std::nullopt;
    const DWORD wait = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
    if (::WaitForSingleObject(done.handle, wait) == WAIT_TIMEOUT) {
        ::CancelIoEx(channel, &overlapped);
        const bool finished = ::GetOverlappedResult(channel, &overlapped, &moved, TRUE);
        if (!finished) {
            if (timed_out != nullptr) *timed_out = true;
            return std::nullopt;
        }
        return moved;
    }
    if (!::GetOverlappedResult(channel, &overlapped, &moved, TRUE)) return std::nullopt;
    return moved;
}

// Writes the message with the number of the file it carries.
bool write_message(const ChannelEnd& end, const std::vector<std::uint8_t>& bytes, std::int64_t number) {
    std::vector<std::uint8_t> message(kFileField + bytes.size());
    std::memcpy(message.data(), &number, kFileField);
    std::memcpy(message.data() + kFileField, bytes.data(), bytes.size());
    const std::optional<DWORD> sent = transfer(end.channel, std::nullopt, nullptr, [&](OVERLAPPED* overlapped) {
        return ::WriteFile(end.channel, message.data(), static_cast<DWORD>(message.size()), nullptr, overlapped);
    });
    return sent == message.size();
}

}  // namespace

bool give_message(const ChannelEnd& end, const std::vector<std::uint8_t>& bytes, UniqueHandle file) {
    if (is_open_handle(end.peer_process) || !file) return send_message(end, bytes, file.get());
    // The receiver takes the handle out of this process, closing it here.
    if (!write_message(end, bytes, handle_to_number(file.get()))) return false;
    file.release();
    return true;
}

bool send_message(const ChannelEnd& end, const std::vector<std::uint8_t>& bytes, NativeHandle file) {
    // The file's handle is made in the receiver's process, which then owns it.
    HANDLE theirs = INVALID_HANDLE_VALUE;
    if (is_open_handle(file) && !::DuplicateHandle(::GetCurrentProcess(), file, end.peer_process, &theirs, 0, FALSE,
                                                   DUPLICATE_SAME_ACCESS)) {
        return false;
    }
    const std::int64_t number = handle_to_number(theirs);
    if (write_message(end, bytes, number)) return true;
    if (theirs != INVALID_HANDLE_VALUE) {
        ::DuplicateHandle(end.peer_process, theirs, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
    }
    return false;
}

std::optional<ChannelMessage> receive_message(const ChannelEnd& end, std::optional<std::chrono::milliseconds> timeout,
                                              bool* timed_out) {
    if (timed_out != nullptr) *timed_out = false;
    std::vector<std::uint8_t> message(kFileField + kMaxChannelMessage);
    const std::optional<DWORD> got = transfer(end.channel, timeout, timed_out, [&](OVERLAPPED* overlapped) {
        return ::ReadFile(end.channel, message.data(), static_cast<DWORD>(message.size()), nullptr, overlapped);
    });
    if (!got || *got < kFileField) return std::nullopt;
    ChannelMessage received;
    std::int64_t number = -1;
    std::memcpy(&number, message.data(), kFileField);
    const HANDLE named = handle_from_number(static_cast<std::intptr_t>(number));
    if (is_open_handle(end.peer_process)) {
        // A number in the sender's process: taken out of it, and closed there.
        HANDLE mine = INVALID_HANDLE_VALUE;
        if (is_open_handle(named) && ::DuplicateHandle(end.peer_process, named, ::GetCurrentProcess(), &mine, 0, FALSE,
                                                       DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE)) {
            received.file = UniqueHandle(mine);
        }
    } else {
        received.file = UniqueHandle(named);
    }
    received.bytes.assign(message.begin() + kFileField, message.begin() + *got);
    return received;
}

}  // namespace orvanta
