#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoder.h"
#include "imaging/image.h"
#include "imaging/api/image_failures.h"
#include "files/source_file.h"

namespace orvanta {

namespace {

bool starts_with(std::span<const std::uint8_t> file, std::size_t at, const char* magic) {
    const std::size_t length = std::strlen(magic);
    return file.size() >= at + length && std::memcmp(file.data() + at, magic, length) == 0;
}

}  // namespace

void check_source_size(int width, int height) {
    if (width <= 0 || height <= 0) throw image_error(ImageFailure::bad_dimensions);
    if (static_cast<std::uint64_t>(width) * height > kMaxSourcePixels) {
        throw image_error(ImageFailure::too_many_pixels, {},
                          {static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), kMaxSourcePixels});
    }
}

const std::string& PhotoInput::path() const { return file_ != nullptr ? file_->path() : path_; }

std::uint64_t PhotoInput::size() const { return file_ != nullptr ? file_->status().size : bytes_.size(); }

std::vector<std::uint8_t> PhotoInput::read_at(std::uint64_t offset, std::uint64_t size) const {
    if (file_ != nullptr) return file_->read_at(offset, size);
    if (offset >= bytes_.size()) return {};
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    return {from, from + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(size, bytes_.size() - offset))};
}

void decode_image(const PhotoInput& input, RowSink& sink) {
    const std::vector<std::uint8_t> magic = input.read_at(0, 12);
    if (magic.empty()) throw image_error(ImageFailure::empty_file);
    if (starts_with(magic, 0, "\xFF\xD8\xFF")) return decode_jpeg(input, sink);
    // Held to the same budget whether it is read now or was read ahead.
    check_memory_budget(input.size(), MemoryUse::file);
    std::vector<std::uint8_t> read;
    const auto whole_file = [&]() -> std::span<const std::uint8_t> {
        if (input.file() == nullptr) return input.bytes();
        read = input.read_at(0, input.size());
        return read;
    };
    if (starts_with(magic, 0, "\x89PNG\r\n\x1A\n")) return decode_png(whole_file(), sink);
    if (starts_with(magic, 0, "RIFF") && starts_with(magic, 8, "WEBP")) return decode_webp(whole_file(), sink);
    if (starts_with(magic, 0, "GIF8")) {
        throw image_error(ImageFailure::palette_gif);
    }
    throw image_error(ImageFailure::not_an_image);
}

}  // namespace orvanta
