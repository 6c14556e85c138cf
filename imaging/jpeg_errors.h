#pragma once

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

namespace orvanta {

// libjpeg reports errors by calling back; this manager jumps back to the
// setjmp in the calling function with the library's message. Warnings
// (premature end of data, corrupt data) count as errors: a photo decoded
// half grey is not a success.
struct JpegErrorManager {
    jpeg_error_mgr library{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};

    jpeg_error_mgr* install();
};

}  // namespace orvanta
