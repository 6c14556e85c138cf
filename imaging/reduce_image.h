#pragma once

#include <string>

#include "files/pending_file.h"
#include "imaging/api/module_api.h"

namespace orvanta {

struct ReduceOptions {
    int quality = kReductionQuality;
    // On the calling thread alone: for a caller that reduces several photos
    // at once. Otherwise decoding and resampling share two cores.
    bool one_core = false;
};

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
PreparedFile prepare_image_resize(const std::string& src_path, const std::string& dest_path, ResizeMode mode,
                                  const std::string& val_str, const ReduceOptions& options = {});

}  // namespace orvanta
