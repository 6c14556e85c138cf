#include "imaging/exif.h"

#include <cstring>
#include <optional>

namespace orvanta {

namespace {

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

struct TiffReader {
    std::span<const std::uint8_t> tiff;
    bool little_endian;

    std::optional<std::uint32_t> read(std::size_t offset, std::size_t size) const {
        if (offset > tiff.size() || size > tiff.size() - offset) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t byte = tiff[offset + (little_endian ? size - 1 - i : i)];
            value = (value << 8) | byte;
        }
        return value;
    }
};

// Offset within app1 of the Orientation tag's 2-byte value, when present.
std::optional<std::size_t> orientation_offset(std::span<const std::uint8_t> app1) {
    constexpr std::size_t header = sizeof kExifHeader;
    if (app1.size() < header + 8 || std::memcmp(app1.data(), kExifHeader, header) != 0) return std::nullopt;
    const std::span<const std::uint8_t> tiff = app1.subspan(header);
    bool little_endian = false;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little_endian = true;
    } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
        return std::nullopt;
    }
    const TiffReader reader{tiff, little_endian};
    if (reader.read(2, 2) != 42u) return std::nullopt;
    const std::optional<std::uint32_t> ifd = reader.read(4, 4);
    if (!ifd) return std::nullopt;
    const std::optional<std::uint32_t> count = reader.read(*ifd, 2);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t entry = std::size_t{*ifd} + 2 + std::size_t{i} * 12;
        const std::optional<std::uint32_t> tag = reader.read(entry, 2);
        const std::optional<std::uint32_t> type = reader.read(entry + 2, 2);
        const std::optional<std::uint32_t> values = reader.read(entry + 4, 4);
        if (!tag || !type || !values || !reader.read(entry + 8, 2)) return std::nullopt;
        if (*tag == kOrientationTag) {
            if (*type != kShortType || *values != 1) return std::nullopt;
            return header + entry + 8;
        }
    }
    return std::nullopt;
}

}  // namespace

int read_exif_orientation(std::span<const std::uint8_t> app1) {
    const std::optional<std::size_t> at = orientation_offset(app1);
    if (!at) return 0;
    const bool little_endian = app1[sizeof kExifHeader] == 'I';
    return little_endian ? app1[*at] | (app1[*at + 1] << 8) : (app1[*at] << 8) | app1[*at + 1];
}

void set_exif_orientation_normal(std::vector<std::uint8_t>& app1) {
    const std::optional<std::size_t> at = orientation_offset(app1);
    if (!at) return;
    const bool little_endian = app1[sizeof kExifHeader] == 'I';
    app1[*at] = little_endian ? 1 : 0;
    app1[*at + 1] = little_endian ? 0 : 1;
}

}  // namespace orvanta
