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
// Decode and resample on the calling thread alone, for a caller that runs
// several photos at once on the other cores.
inline constexpr std::uint32_t kImagingOneCore = 1;

// One photo to reduce. The module writes the reduced photo into a file
// in dest_path's folder that is not yet in place, and hands it to the
// program to put in place or remove: an unnamed file's descriptor in
// prepared_fd, or else -1 there and the file's temporary name in
// prepared_path (NUL-terminated). On failure it writes the failure's description, cut to
// error_size bytes with its terminating NUL, into error.
struct ImagingRequest {
    std::uint32_t version = kImagingApiVersion;
    std::uint32_t size = sizeof(ImagingRequest);
    const char* src_path = nullptr;
    const char* dest_path = nullptr;
    ResizeMode mode = ResizeMode::percent;
    const char* value_text = nullptr;  // as the user typed it
    int quality = kReductionQuality;
    std::uint32_t flags = 0;  // kImagingOneCore
    int prepared_fd = -1;
    char* prepared_path = nullptr;
    std::size_t prepared_path_size = 0;
    char* error = nullptr;
    std::size_t error_size = 0;
    int error_number = 0;                  // the system's error behind a failure, if any
    std::uint32_t error_in_destination = 0;  // 1 when it happened writing the destination
};

// The helper process that runs the module: photos are decoded there, so a
// photo that crashes the decoder, runs it out of memory or never ends costs
// its own name, never the program. It stands beside the module and serves
// one request at a time on descriptor kHelperSocket, a SOCK_SEQPACKET
// socket: the request is the numbers version, mode, quality and the texts
// source, destination, value; the reply is the number kHelperDone (with the
// prepared file's descriptor attached, or the text of its temporary name)
// or kHelperFailed, the failure's description, its error number and
// whether it happened writing the destination.
inline constexpr const char* kImagingHelperName = "orvanta-imaging-helper";
inline constexpr int kHelperSocket = 3;
inline constexpr std::uint32_t kHelperDone = 0;
inline constexpr std::uint32_t kHelperFailed = 1;

using ImagingVersionEntry = std::uint32_t (*)();
// Returns 0 on success.
using ImagingReduceEntry = int (*)(ImagingRequest* request);

}  // namespace orvanta
