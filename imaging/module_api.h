#pragma once

#include <cstddef>

// What the program and the image facility module agree on.
namespace orvanta {

inline constexpr const char* kImagingModuleName = "orvanta_imaging";
inline constexpr const char* kImagingEntryName = "orvanta_imaging_reduce";

// Returns 0 on success; otherwise writes the failure's description, cut to
// error_size bytes with its terminating NUL, and returns non-zero.
using ImagingReduceEntry = int (*)(const char* src_path, const char* dest_path, int pixel_mode, const char* val_str,
                                   char* error, std::size_t error_size);

}  // namespace orvanta
