#include <windows.h>

#include <algorithm>
#include <limits>

#include "files/unique_handle.h"
#include "files/requests_under_way.h"

namespace orvanta {

NativeHandle no_handle() noexcept { return INVALID_HANDLE_VALUE; }

bool is_open_handle(NativeHandle handle) noexcept { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

std::intptr_t handle_to_number(NativeHandle handle) noexcept {
    return is_open_handle(handle) ? reinterpret_cast<std::intptr_t>(handle) : -1;
}

NativeHandle handle_from_number(std::intptr_t number) noexcept {
    return number == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(number);
}

int close_handle(NativeHandle handle) noexcept {
    const AwaitingAnswer awaiting;
    return ::CloseHandle(handle) ? 0 : static_cast<int>(::GetLastError());
}

int write_fully(NativeHandle handle, const void* data, std::size_t size) {
    const AwaitingAnswer awaiting;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max() / 2));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes, part, &written, nullptr)) return static_cast<int>(::GetLastError());
        bytes += written;
        size -= written;
    }
    return 0;
}

}  // namespace orvanta
