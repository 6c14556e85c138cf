#pragma once

#include <cstddef>
#include <cstdint>

// What the program and the image reduction module agree on: one request
// struct, versioned. A module that reports another version is treated as
// absent, so a stale module never receives a request it would misread.
namespace orvanta {

enum class ResizeMode : std::uint32_t { percent = 0, pixel = 1 };

inline constexpr std::uint32_t kImagingApiVersion = 1;
inline constexpr const char* kImagingModuleName = "orvanta_imaging";
inline constexpr const char* kImagingVersionSymbol = "orvanta_imaging_api_version";
inline constexpr const char* kImagingReduceSymbol = "orvanta_imaging_reduce";
inline constexpr int kReductionQuality = 90;

// One photo to reduce. The module writes a failure's description, cut to
// error_size bytes with its terminating NUL, into error.
struct ImagingRequest {
    std::uint32_t version = kImagingApiVersion;
    std::uint32_t size = sizeof(ImagingRequest);
    const char* src_path = nullptr;
    const char* dest_path = nullptr;
    ResizeMode mode = ResizeMode::percent;
    const char* value_text = nullptr;  // as the user typed it
    int quality = kReductionQuality;
    char* error = nullptr;
    std::size_t error_size = 0;
};

using ImagingVersionEntry = std::uint32_t (*)();
// Returns 0 on success.
using ImagingReduceEntry = int (*)(const ImagingRequest* request);

}  // namespace orvanta
