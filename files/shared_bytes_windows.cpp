#include <windows.h>

#include "files/shared_bytes.h"

namespace orvanta {

namespace {

std::uint8_t* map(HANDLE section, std::size_t size, DWORD access) {
    if (size == 0) return nullptr;
    return static_cast<std::uint8_t*>(::MapViewOfFile(section, access, 0, 0, size));
}

}  // namespace

std::optional<SharedBytes> SharedBytes::create(std::size_t size, std::size_t capacity) {
    const std::uint64_t wide = capacity == 0 ? 1 : capacity;
    UniqueHandle section(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                              static_cast<DWORD>(wide >> 32), static_cast<DWORD>(wide), nullptr));
    if (!section) return std::nullopt;
    std::uint8_t* data = map(section.get(), capacity, FILE_MAP_WRITE);
    if (data == nullptr && capacity != 0) return std::nullopt;
    return SharedBytes(std::move(section), data, size, capacity);
}

std::optional<SharedBytes> SharedBytes::map_given(UniqueHandle handle, std::size_t size) {
    if (!handle) return std::nullopt;
    std::uint8_t* data = map(handle.get(), size, FILE_MAP_READ);
    if (data == nullptr && size != 0) return std::nullopt;
    // A view is as large as asked only where the section is.
    MEMORY_BASIC_INFORMATION region{};
    if (data != nullptr && (::VirtualQuery(data, &region, sizeof region) == 0 || region.RegionSize < size)) {
        ::UnmapViewOfFile(data);
        return std::nullopt;
    }
    return SharedBytes(std::move(handle), data, size, size);
}

UniqueHandle SharedBytes::reading_handle() const {
    HANDLE reading = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle_.get(), ::GetCurrentProcess(), &reading, FILE_MAP_READ, FALSE,
                           0)) {
        return UniqueHandle();
    }
    return UniqueHandle(reading);
}

void SharedBytes::unmap() noexcept {
    if (data_ != nullptr) ::UnmapViewOfFile(data_);
    data_ = nullptr;
}

}  // namespace orvanta
