#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/pending_file.h"
#include "imaging/decoder.h"
#include "imaging/image.h"
#include "imaging/api/module_api.h"

namespace orvanta {

struct ReduceOptions {
    int quality = kReductionQuality;
    // On the calling thread alone: for a caller that reduces several photos
    // at once. Otherwise decoding and resampling share two cores.
    bool one_core = false;
    // A YCbCr or grey JPEG that is reduced is resampled in its own planes,
    // never decoded to RGB; false sends it the way of every other image (to
    // compare the two).
    bool planes = true;
};

// What a reduction makes before encoding, in stored orientation: the
// resampled pixels (grey, RGB or CMYK), or a JPEG's planes resampled to the
// output's (Y; Cb and Cr at half its size), with the source's header.
struct ReducedImage {
    ImageHeader header;
    std::optional<Image> pixels;
    std::vector<Image> planes;
};

// Decodes the photo and resamples it to the target size of its upright form.
ReducedImage reduce_source(const PhotoInput& input, ResizeMode mode, std::int64_t value,
                           const ReduceOptions& options);

// The photo to reduce: its path, and its whole file where it was read ahead
// into memory, or the file where it was opened already (whoever read or
// opened it made sure it is not the destination's file).
struct PhotoSource {
    std::string path;
    std::optional<std::span<const std::uint8_t>> fetched;
    const SourceFile* opened = nullptr;
};

// Reduces one photo to the bytes of its JPEG (see process_image_resize).
std::vector<std::uint8_t> reduce_to_jpeg(const PhotoSource& source, const std::string& dest_path, ResizeMode mode,
                                         const std::string& val_str, const ReduceOptions& options = {});

// Reduces one photo: parses the value (before the source is opened), decodes
// the source at full resolution, resamples it with Lanczos-3 to the target
// size of its upright form, turns it upright, and writes it as a JPEG of
// the options' quality to dest_path, replacing the file there only once complete.
// The source's ICC profile and EXIF (orientation set to normal) are kept.
// Throws FileError describing any failure.
void process_image_resize(const std::string& src_path, const std::string& dest_path, ResizeMode mode,
                          const std::string& val_str, const ReduceOptions& options = {});

// The same reduction, left under a temporary name beside dest_path to be
// committed later.
PreparedFile prepare_image_resize(const PhotoSource& source, const std::string& dest_path, ResizeMode mode,
                                  const std::string& val_str, const ReduceOptions& options = {});
PreparedFile prepare_image_resize(const std::string& src_path, const std::string& dest_path, ResizeMode mode,
                                  const std::string& val_str, const ReduceOptions& options = {});

}  // namespace orvanta
