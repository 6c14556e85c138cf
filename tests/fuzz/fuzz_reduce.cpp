// Any bytes as a photo, through the whole reduction: decode, resample,
// encode, write. The first byte picks the mode and value.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/reduce_image.h"
#include "files/file_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/orvanta-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    const std::string src = folder + "/in.jpg";
    const std::string dest = folder + "/out.jpg";
    std::FILE* file = std::fopen(src.c_str(), "wb");
    if (size > 1) std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    const std::uint8_t pick = size > 0 ? data[0] : 0;
    const orvanta::ResizeMode mode = (pick & 1) ? orvanta::ResizeMode::pixel : orvanta::ResizeMode::percent;
    const std::string value = std::to_string(1 + (pick >> 1) % 150);
    try {
        orvanta::process_image_resize(src, dest, mode, value);
    } catch (const orvanta::FileError&) {
        // A described failure is the expected end for most inputs.
    }
    ::unlink(dest.c_str());
    return 0;
}
