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

std::optional<SharedBytes> SharedBytes::create(std::size_t size) {
    UniqueHandle file(::memfd_create("orvanta-photo", MFD_CLOEXEC));
    if (!file || ::ftruncate(file.get(), static_cast<off_t>(size)) != 0) return std::nullopt;
    std::uint8_t* data = map(file.get(), size, PROT_READ | PROT_WRITE);
    if (data == nullptr && size != 0) return std::nullopt;
    return SharedBytes(std::move(file), data, size);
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
    return SharedBytes(std::move(handle), data, size);
}

void SharedBytes::unmap() noexcept {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
}

}  // namespace orvanta
