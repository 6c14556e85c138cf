// The entry of the image reduction module, which the program loads at start
// when it is present. Plain C functions: no exception crosses them.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "imaging/api/helper_protocol.h"
#include "imaging/api/image_failures.h"
#include "imaging/api/module_api.h"
#include "imaging/reduce_image.h"

namespace {

using orvanta::Failure;
using orvanta::ImageFailure;

void report(orvanta::ImagingRequest& request, const Failure& failure) noexcept {
    request.failure_size = 0;
    try {
        const std::vector<std::uint8_t> bytes = orvanta::encode_failure(failure);
        if (request.failure == nullptr || bytes.size() > request.failure_capacity) return;
        std::memcpy(request.failure, bytes.data(), bytes.size());
        request.failure_size = bytes.size();
    } catch (...) {
        // Out of memory even for that: the program is told of no value.
    }
}

Failure image_failure(ImageFailure kind) { return *orvanta::image_error(kind).failure(); }

// A temporary name must fit whole, or the program could not find the file.
void hand_over(orvanta::ImagingRequest& request, orvanta::PreparedFile& file) {
    if (request.prepared_path == nullptr || file.temp_path().size() >= request.prepared_path_size) {
        throw orvanta::image_error(ImageFailure::hand_over);
    }
    const orvanta::PreparedFile::Handle handle = file.release();
    std::memcpy(request.prepared_path, handle.temp_path.c_str(), handle.temp_path.size() + 1);
    request.prepared_file = orvanta::handle_to_number(handle.file);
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
    if (request == nullptr || request->version != orvanta::kImagingApiVersion ||
        request->size < sizeof(orvanta::ImagingRequest)) {
        return 1;
    }
    try {
        orvanta::PreparedFile file = orvanta::prepare_image_resize(request->src_path, request->dest_path,
                                                                   request->mode, request->value_text,
                                                                   {request->quality, (request->flags & orvanta::kImagingOneCore) != 0});
        hand_over(*request, file);
        return 0;
    } catch (const orvanta::FileError& failure) {
        report(*request, failure.failure() ? *failure.failure() : image_failure(ImageFailure::unknown));
    } catch (...) {
        report(*request, image_failure(ImageFailure::unknown));
    }
    return 1;
}
