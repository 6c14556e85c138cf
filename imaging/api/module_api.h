#pragma once

#include <cstddef>
#include <cstdint>

#include "files/system_kind.h"

// What the program and the image reduction module agree on: one request
// struct, versioned. A module that reports another version is treated as
// absent, so a stale module never receives a request it would misread.
namespace orvanta {

enum class ResizeMode : std::uint32_t { percent = 0, pixel = 1 };

inline constexpr std::uint32_t kImagingApiVersion = 6;
inline constexpr const char* kImagingModuleName = "orvanta_imaging";
inline constexpr const char* kImagingModuleFile = kWindows ? "orvanta_imaging.dll" : "liborvanta_imaging.so";
inline constexpr const char* kImagingVersionSymbol = "orvanta_imaging_api_version";
inline constexpr const char* kImagingReduceSymbol = "orvanta_imaging_reduce";
inline constexpr int kReductionQuality = 90;
// Decode and resample on the calling thread alone, for a caller that runs
// several photos at once on the other cores.
inline constexpr std::uint32_t kImagingOneCore = 1;
// The source's whole file is at src_bytes (see ImagingRequest).
inline constexpr std::uint32_t kImagingSourceInMemory = 4;

// One photo to reduce. The module opens no file: the program hands it the
// source, either open (src_file: a descriptor on Linux, a HANDLE on
// Windows, read and closed by the module) or, with kImagingSourceInMemory,
// its whole file at src_bytes, src_size bytes, read ahead by the program;
// src_path only names it. The module puts the reduced photo into a block of
// shared memory (files/shared_bytes.h) of its own and hands it over in
// prepared_file, its size in prepared_size. On failure it writes the
// failure, a value encoded by encode_failure (helper_protocol.h), into the
// failure_capacity bytes at failure, and its length into failure_size (0
// when it did not fit).
struct ImagingRequest {
    std::uint32_t version = kImagingApiVersion;
    std::uint32_t size = sizeof(ImagingRequest);
    const char* src_path = nullptr;
    std::intptr_t src_file = -1;
    ResizeMode mode = ResizeMode::percent;
    const char* value_text = nullptr;  // as the user typed it
    int quality = kReductionQuality;
    std::uint32_t flags = 0;  // kImagingOneCore, kImagingSourceInMemory
    std::intptr_t prepared_file = -1;
    std::uint8_t* failure = nullptr;
    std::size_t failure_capacity = 0;
    std::size_t failure_size = 0;
    const std::uint8_t* src_bytes = nullptr;
    std::size_t src_size = 0;
    std::size_t prepared_size = 0;
};

// The helper process that runs the module: photos are decoded there, so a
// photo that crashes the decoder, runs it out of memory or never ends costs
// its own name, never the program. It stands beside the module and serves
// one request at a time over its channel (message_channel.h): on Linux
// descriptor kHelperSocket, a SOCK_SEQPACKET socket; on Windows a
// message-mode pipe whose handle, and the program's process handle, its
// command line gives. The messages are those of helper_protocol.h.
inline constexpr const char* kImagingHelperName = kWindows ? "orvanta-imaging-helper.exe" : "orvanta-imaging-helper";
inline constexpr int kHelperSocket = 3;

using ImagingVersionEntry = std::uint32_t (*)();
// Returns 0 on success.
using ImagingReduceEntry = int (*)(ImagingRequest* request);

}  // namespace orvanta
