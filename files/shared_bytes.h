#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "files/unique_handle.h"

namespace orvanta {

// A block of memory that another process can be given: an unnamed file in
// memory on Linux (memfd), a section backed by the paging file on Windows.
// A photo fetched ahead off a share is read into one, and the helper that
// reduces it maps the same pages, with no copy between the processes.
class SharedBytes {
public:
    // A block of size bytes, mapped for writing here; none when the system
    // gives none (then the photo is read as it would be without it). Room
    // for capacity bytes costs memory only where it is written.
    static std::optional<SharedBytes> create(std::size_t size) { return create(size, size); }
    static std::optional<SharedBytes> create(std::size_t size, std::size_t capacity);
    // The block another process gave, mapped for reading alone; none when it
    // is no such block or is smaller than size.
    static std::optional<SharedBytes> map_given(UniqueHandle handle, std::size_t size);

    SharedBytes(SharedBytes&& other) noexcept;
    SharedBytes& operator=(SharedBytes&& other) noexcept;
    SharedBytes(const SharedBytes&) = delete;
    SharedBytes& operator=(const SharedBytes&) = delete;
    ~SharedBytes();

    // Holds size bytes from now on (at most its capacity), its first ones
    // as they were.
    void fit(std::size_t size) { size_ = std::min(size, capacity_); }
    std::size_t capacity() const { return capacity_; }

    // Writable only where this process created it.
    std::span<std::uint8_t> bytes() { return {data_, size_}; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    NativeHandle handle() const { return handle_.get(); }
    // What to give another process: a handle of its own that maps the
    // block for reading alone (on Linux the block is sealed against writes
    // once created); none when the system gives none.
    UniqueHandle reading_handle() const;
    // Unmaps it here and hands the block on, to be given away.
    UniqueHandle release_handle() {
        unmap();
        return std::move(handle_);
    }

private:
    SharedBytes(UniqueHandle handle, std::uint8_t* data, std::size_t size, std::size_t capacity) noexcept
        : handle_(std::move(handle)), data_(data), size_(size), capacity_(capacity) {}
    void unmap() noexcept;

    UniqueHandle handle_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // what is mapped
};

}  // namespace orvanta
