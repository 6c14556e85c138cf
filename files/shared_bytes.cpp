// What a block of shared memory does alike on every system; the rest is in
// shared_bytes_posix.cpp and shared_bytes_windows.cpp.
#include "files/shared_bytes.h"

#include <utility>

namespace orvanta {

SharedBytes::SharedBytes(SharedBytes&& other) noexcept
    : handle_(std::move(other.handle_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(other.size_),
      capacity_(other.capacity_) {}

SharedBytes& SharedBytes::operator=(SharedBytes&& other) noexcept {
    if (this != &other) {
        unmap();
        handle_ = std::move(other.handle_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = other.size_;
        capacity_ = other.capacity_;
    }
    return *this;
}

SharedBytes::~SharedBytes() { unmap(); }

}  // namespace orvanta
