#pragma once

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

namespace orvanta {

// libjpeg reports errors by calling back; this manager jumps back to the
// setjmp in the calling function with the library's message. Warnings
// (premature end of data, corrupt data) count as errors: a photo decoded
// half grey is not a success. The exceptions, when allowed: a file that
// ends where only its end marker is missing, every row intact, as many
// real files do; and, while the header is read, before any image data,
// what cannot touch a pixel: stray bytes between two segments (cameras
// and editors leave them), a JFIF segment of a later revision, and an ICC
// segment that cannot be read (the photo then has no profile).
struct JpegErrorManager {
    jpeg_error_mgr library{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
    bool allow_missing_end = false;
    bool reading_header = false;
    // Set to the limit when decoding ended past the scan limit.
    std::uint64_t scan_limit = 0;

    jpeg_error_mgr* install();
};

}  // namespace orvanta
