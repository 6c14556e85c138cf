#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/shared_bytes.h"

namespace orvanta {

namespace {

// An empty block maps nothing; it still has a file to give.
std::uint8_t* map(int fd, std::size_t size, int protection) {
    if (size == 0) return nullptr;
    void* data = ::mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
    return data == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(data);
}

}  // namespace

std::optional<SharedBytes> SharedBytes::create(std::size_t size, std::size_t capacity) {
    UniqueHandle file(::memfd_create("orvanta-photo", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file || ::ftruncate(file.get(), static_cast<off_t>(capacity)) != 0) return std::nullopt;
    std::uint8_t* data = map(file.get(), capacity, PROT_READ | PROT_WRITE);
    if (data == nullptr && capacity != 0) return std::nullopt;
    // Written through this mapping alone from now on: a process given the
    // block can neither write it nor change its size, whatever it decodes.
    // Where the system cannot seal, the block still serves.
    ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE);
    return SharedBytes(std::move(file), data, size, capacity);
}

std::optional<SharedBytes> SharedBytes::map_given(UniqueHandle handle, std::size_t size) {
    // A block smaller than it is said to be would fault when read past its end.
    struct stat status {};
    if (!handle || ::fstat(handle.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) < size) {
        return std::nullopt;
    }
    std::uint8_t* data = map(handle.get(), size, PROT_READ);
    if (data == nullptr && size != 0) return std::nullopt;
    return SharedBytes(std::move(handle), data, size, size);
}

UniqueHandle SharedBytes::reading_handle() const { return UniqueHandle(::fcntl(handle_.get(), F_DUPFD_CLOEXEC, 0)); }

void SharedBytes::unmap() noexcept {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
}

}  // namespace orvanta
