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

void decode_image(const SourceFile& source, RowSink& sink) {
    const std::vector<std::uint8_t> magic = source.read_at(0, 12);
    if (magic.empty()) throw image_error(ImageFailure::empty_file);
    if (starts_with(magic, 0, "\xFF\xD8\xFF")) return decode_jpeg(source, sink);
    const auto whole_file = [&] {
        const std::uint64_t size = source.status().size;
        check_memory_budget(size, MemoryUse::file);
        return source.read_at(0, size);
    };
    if (starts_with(magic, 0, "\x89PNG\r\n\x1A\n")) return decode_png(whole_file(), sink);
    if (starts_with(magic, 0, "RIFF") && starts_with(magic, 8, "WEBP")) return decode_webp(whole_file(), sink);
    if (starts_with(magic, 0, "GIF8")) {
        throw image_error(ImageFailure::palette_gif);
    }
    throw image_error(ImageFailure::not_an_image);
}

}  // namespace orvanta
