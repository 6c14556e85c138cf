// The entry of the image reduction module, which the program loads at start
// when it is present. Plain C functions: no exception crosses them.
#include <cstring>
#include <exception>

#include "imaging/api/module_api.h"
#include "imaging/reduce_image.h"

namespace {

void describe(const orvanta::ImagingRequest& request, const char* text) {
    if (request.error == nullptr || request.error_size == 0) return;
    std::strncpy(request.error, text, request.error_size - 1);
    request.error[request.error_size - 1] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t orvanta_imaging_api_version() {
    return orvanta::kImagingApiVersion;
}

extern "C" __attribute__((visibility("default"))) int orvanta_imaging_reduce(const orvanta::ImagingRequest* request) {
    if (request == nullptr || request->version != orvanta::kImagingApiVersion ||
        request->size < sizeof(orvanta::ImagingRequest)) {
        return 1;
    }
    try {
        orvanta::process_image_resize(request->src_path, request->dest_path, request->mode, request->value_text,
                                      request->quality);
        return 0;
    } catch (const std::exception& failure) {
        describe(*request, failure.what());
    } catch (...) {
        describe(*request, "画像の縮小に失敗しました");
    }
    return 1;
}
