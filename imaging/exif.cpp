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

// The TIFF block of an APP1 payload, with its byte order; none when it is
// not one.
std::optional<TiffReader> tiff_of(std::span<const std::uint8_t> app1) {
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
    return reader;
}

// Where, within the TIFF block, the directory at ifd keeps the Orientation
// tag's 2-byte value and the offset of the next directory (where the block
// holds it); none for a damaged directory.
struct Directory {
    std::optional<std::size_t> orientation;
    std::optional<std::size_t> next_offset;
};

std::optional<Directory> read_directory(const TiffReader& reader, std::uint32_t ifd) {
    const std::optional<std::uint32_t> count = reader.read(ifd, 2);
    if (!count) return std::nullopt;
    Directory directory;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
        const std::optional<std::uint32_t> tag = reader.read(entry, 2);
        const std::optional<std::uint32_t> type = reader.read(entry + 2, 2);
        const std::optional<std::uint32_t> values = reader.read(entry + 4, 4);
        if (!tag || !type || !values || !reader.read(entry + 8, 2)) return std::nullopt;
        if (*tag == kOrientationTag && !directory.orientation) {
            if (*type != kShortType || *values != 1) return std::nullopt;
            directory.orientation = entry + 8;
        }
    }
    const std::size_t next = std::size_t{ifd} + 2 + std::size_t{*count} * 12;
    if (reader.read(next, 4)) directory.next_offset = next;
    return directory;
}

std::uint32_t read_short(const TiffReader& reader, std::size_t offset) { return *reader.read(offset, 2); }

void write(std::vector<std::uint8_t>& app1, std::size_t tiff_offset, std::uint32_t value, std::size_t size,
           bool little_endian) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (little_endian ? i : size - 1 - i);
        app1[sizeof kExifHeader + tiff_offset + i] = static_cast<std::uint8_t>(value >> shift);
    }
}

}  // namespace

int read_exif_orientation(std::span<const std::uint8_t> app1) {
    const std::optional<TiffReader> reader = tiff_of(app1);
    if (!reader) return 0;
    const std::optional<std::uint32_t> first = reader->read(4, 4);
    if (!first) return 0;
    const std::optional<Directory> image = read_directory(*reader, *first);
    if (!image || !image->orientation) return 0;
    return static_cast<int>(read_short(*reader, *image->orientation));
}

void set_exif_orientation_normal(std::vector<std::uint8_t>& app1) {
    const std::optional<TiffReader> reader = tiff_of(app1);
    if (!reader) return;
    const std::optional<std::uint32_t> first = reader->read(4, 4);
    if (!first) return;
    const std::optional<Directory> image = read_directory(*reader, *first);
    if (!image) return;
    const bool little_endian = reader->little_endian;
    const bool turned = image->orientation && read_short(*reader, *image->orientation) != 1;
    if (image->orientation) write(app1, *image->orientation, 1, 2, little_endian);
    // The thumbnail's directory (IFD1), where there is one.
    if (!image->next_offset) return;
    const std::uint32_t second = *reader->read(*image->next_offset, 4);
    if (second == 0) return;
    const std::optional<Directory> thumbnail = read_directory(*reader, second);
    if (!thumbnail) return;
    const bool thumbnail_turned = thumbnail->orientation && read_short(*reader, *thumbnail->orientation) != 1;
    if (!turned && !thumbnail_turned) return;
    // Stored as the photo was, or to be turned itself, the thumbnail no
    // longer matches the upright photo: it is let go (no directory leads to
    // it), its own tag normal too.
    if (thumbnail->orientation) write(app1, *thumbnail->orientation, 1, 2, little_endian);
    write(app1, *image->next_offset, 0, 4, little_endian);
}

}  // namespace orvanta
