#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "files/system_kind.h"

namespace orvanta {

// What the system opens files with: a descriptor on POSIX systems, a
// HANDLE on Windows.
using NativeHandle = std::conditional_t<kWindows, void*, int>;

// No open file: -1, or Windows' INVALID_HANDLE_VALUE.
NativeHandle no_handle() noexcept;
// Whether handle is an open file (Windows also answers some calls with null).
bool is_open_handle(NativeHandle handle) noexcept;
// Closes handle; 0, or the system's error code of the close.
int close_handle(NativeHandle handle) noexcept;

// The handle as a number that can cross a process or library boundary, and
// back; -1 stands for none.
std::intptr_t handle_to_number(NativeHandle handle) noexcept;
NativeHandle handle_from_number(std::intptr_t number) noexcept;

// Owns one open file and closes it when it goes.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(NativeHandle handle) : handle_(is_open_handle(handle) ? handle : no_handle()) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, no_handle())) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, no_handle());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    NativeHandle get() const { return handle_; }
    explicit operator bool() const { return is_open_handle(handle_); }

    // Closes now and reports the close's own result (0 or the system's
    // error code), which matters after writes.
    int close_checked() { return close_handle(std::exchange(handle_, no_handle())); }

    // Hands the file to an owner outside this class.
    NativeHandle release() { return std::exchange(handle_, no_handle()); }

    void reset() {
        if (is_open_handle(handle_)) close_handle(std::exchange(handle_, no_handle()));
    }

private:
    NativeHandle handle_ = no_handle();
};

// Writes all of data, resuming after short writes and interruptions.
// Returns 0, or the system's error code of the write that failed.
int write_fully(NativeHandle handle, const void* data, std::size_t size);

}  // namespace orvanta
