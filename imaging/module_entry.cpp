// The entry of the image reduction module, which the program loads at start
// when it is present. Plain C functions: no exception crosses them.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <exception>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "files/shared_bytes.h"
#include "files/source_file.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"
#include "imaging/api/module_api.h"
#include "imaging/reduce_image.h"

namespace {

using orvanta::Failure;
using orvanta::ImageFailure;

// Sends the failure back through the buffer the caller supplied. The size is zeroed first, so
// whichever way this ends early, a failure_size of 0 means nothing was written. It must not throw,
// since it runs inside the handlers of the entry function.
void report(orvanta::ImagingRequest& request, const Failure& failure) noexcept {
    request.failure_size = 0;
    try {
        const std::vector<std::uint8_t> bytes = orvanta::encode_failure(failure);
        // An encoding that does not fit is dropped whole, not cut: with a capacity of 100, one of
        // 101 bytes leaves failure_size at 0.
        if (request.failure == nullptr || bytes.size() > request.failure_capacity) return;
        std::memcpy(request.failure, bytes.data(), bytes.size());
        request.failure_size = bytes.size();
    } catch (...) {
        // Out of memory even for that: the program is told of no value.
    }
}

// Copies the failure out before the temporary error holding it is destroyed; the dereference
// relies on image_error always attaching one.
Failure image_failure(ImageFailure kind) { return *orvanta::image_error(kind).failure(); }

// The reduced photo, in a block of shared memory for the program to write
// where it goes.
void hand_over_bytes(orvanta::ImagingRequest& request, const std::vector<std::uint8_t>& jpeg) {
    std::optional<orvanta::SharedBytes> block = orvanta::SharedBytes::create(jpeg.size());
    if (!block) throw orvanta::image_error(ImageFailure::hand_over);
    std::copy(jpeg.begin(), jpeg.end(), block->bytes().begin());
    request.prepared_size = jpeg.size();
    // Gives up ownership of the handle, so that it outlives block and passes to the caller by
    // number.
    request.prepared_file = orvanta::handle_to_number(block->release_handle().release());
}

}  // namespace

#ifdef _WIN32
#define ORVANTA_MODULE_ENTRY __declspec(dllexport)
#else
#define ORVANTA_MODULE_ENTRY __attribute__((visibility("default")))
#endif

extern "C" ORVANTA_MODULE_ENTRY std::uint32_t orvanta_imaging_api_version() {
    return orvanta::kImagingApiVersion;
}

extern "C" ORVANTA_MODULE_ENTRY int orvanta_imaging_reduce(orvanta::ImagingRequest* request) {
    // Checked before any other field is read or written, as a request of another layout may not
    // have them where expected; the caller then gets 1 and no failure is written.
    if (request == nullptr || request->version != orvanta::kImagingApiVersion ||
        request->size < sizeof(orvanta::ImagingRequest)) {
        return 1;
    }
    try {
        orvanta::PhotoSource source{request->src_path, std::nullopt};
        // Declared outside the branch because source keeps a pointer to it until the reduction is
        // done.
        std::optional<orvanta::SourceFile> opened;
        if ((request->flags & orvanta::kImagingSourceInMemory) != 0) {
            // A view, not a copy: the caller's bytes must stay in place until this call returns.
            source.fetched = std::span(request->src_bytes, request->src_size);
        } else {
            opened.emplace(orvanta::UniqueHandle(orvanta::handle_from_number(request->src_file)), request->src_path);
            source.opened = &*opened;
        }
        const orvanta::ReduceOptions options{request->quality, (request->flags & orvanta::kImagingOneCore) != 0};
        hand_over_bytes(*request, orvanta::reduce_to_jpeg(source, {}, request->mode, request->value_text, options));
        return 0;
    } catch (const orvanta::FileError& failure) {
        // A FileError may carry no failure of its own, and is then reported as unknown.
        report(*request, failure.failure() ? *failure.failure() : image_failure(ImageFailure::unknown));
    } catch (...) {
        report(*request, image_failure(ImageFailure::unknown));
    }
    return 1;
}
