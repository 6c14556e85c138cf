#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvanta {

class SourceFile;

// A photo's bytes as the decoders read them: from its open file as decoding
// goes, or the whole file already in memory (fetched ahead off a share).
class PhotoInput {
public:
    explicit PhotoInput(const SourceFile& file) : file_(&file) {}
    PhotoInput(std::span<const std::uint8_t> bytes, std::string path) : bytes_(bytes), path_(std::move(path)) {}

    const SourceFile* file() const { return file_; }
    // The whole file, where it is in memory.
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    const std::string& path() const;
    std::uint64_t size() const;
    // Up to size bytes from offset; fewer at the file's end.
    std::vector<std::uint8_t> read_at(std::uint64_t offset, std::uint64_t size) const;

private:
    const SourceFile* file_ = nullptr;
    std::span<const std::uint8_t> bytes_;
    std::string path_;
};

// What a decoder learns before the first pixel.
struct ImageHeader {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 RGB, 4 CMYK
    int orientation = 0;  // EXIF orientation, 0 when none
    std::vector<std::uint8_t> icc_profile;
    std::vector<std::uint8_t> exif;  // as a JPEG APP1 payload ("Exif\0\0" + TIFF), or empty
};

// The planes of a YCbCr or grey JPEG as the file stores them: Y at full
// size, Cb and Cr at their own (sampled by factor_x, factor_y relative to
// the image, 1 or 2 each).
struct PlaneLayout {
    int count = 0;  // 1 grey, 3 YCbCr
    int width[3] = {};
    int height[3] = {};
    int factor_x[3] = {};
    int factor_y[3] = {};
};

// The most plane rows a decoder writes before it delivers them: a JPEG's
// row of blocks, two blocks high where the plane is sampled at full height.
inline constexpr int kPlaneRowsAhead = 16;

// Receives a decoded image: first its header, then each row, top to bottom.
// A sink that takes planes receives a YCbCr or grey JPEG as stored instead:
// begin_planes, then the rows of each plane, each plane's in order.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void begin(const ImageHeader& header) = 0;
    // Where the decoder may write the next row itself, or null; the row then
    // arrives through row() in a buffer of the decoder's.
    virtual std::uint8_t* next_row_space() { return nullptr; }
    virtual void row(const std::uint8_t* pixels) = 0;

    // Asked once the header is read (its size and orientation known).
    virtual bool takes_planes(const ImageHeader& /*header*/) { return false; }
    virtual void begin_planes(const ImageHeader& /*header*/, const PlaneLayout& /*layout*/) {}
    // Where the decoder may write the plane's row that comes `ahead` rows
    // after those it has delivered (ahead < kPlaneRowsAhead), or null; the
    // row still arrives through plane_row(), from there.
    virtual std::uint8_t* plane_row_space(int /*plane*/, int /*ahead*/) { return nullptr; }
    virtual void plane_row(int /*plane*/, const std::uint8_t* /*samples*/) {}
};

// Decodes JPEG, PNG or WebP, recognised by content (never by name), into the
// sink. Throws FileError describing why an image cannot be read or cannot be
// stored as JPEG (transparency, a palette, more than 8 bits per sample),
// before any row is delivered where the header tells.
void decode_image(const PhotoInput& input, RowSink& sink);

// Each format's decoder. A JPEG streams from the file through a small
// buffer, or straight from the bytes in memory; PNG and WebP are decoded
// from the whole file in memory.
void decode_jpeg(const PhotoInput& input, RowSink& sink);
void decode_png(std::span<const std::uint8_t> file, RowSink& sink);
void decode_webp(std::span<const std::uint8_t> file, RowSink& sink);

// Rejects images too large to decode safely (FileError).
void check_source_size(int width, int height);

}  // namespace orvanta
