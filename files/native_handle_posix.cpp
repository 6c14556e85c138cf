#include <unistd.h>

#include <cerrno>
#include <climits>

#include "files/interrupted.h"
#include "files/unique_handle.h"
#include "files/requests_under_way.h"

namespace orvanta {

NativeHandle no_handle() noexcept { return -1; }

bool is_open_handle(NativeHandle handle) noexcept { return handle >= 0; }

std::intptr_t handle_to_number(NativeHandle handle) noexcept { return handle >= 0 ? handle : -1; }

NativeHandle handle_from_number(std::intptr_t number) noexcept {
    return number >= 0 && number <= INT_MAX ? static_cast<int>(number) : -1;
}

// A file on a share may be flushed to it on its close.
int close_handle(NativeHandle handle) noexcept {
    const AwaitingAnswer awaiting;
    return ::close(handle) == 0 ? 0 : errno;
}

int write_fully(NativeHandle fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ask_file_system([&] { return ::write(fd, bytes, size); });
        if (written < 0) return errno;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace orvanta
